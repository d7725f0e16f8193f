#include "query/field_scoring.h"

#include <algorithm>
#include <limits>

namespace lorewood {

std::int32_t score_text(std::string_view text, std::string_view lowered_query, std::int32_t weight,
                        std::string_view label, std::vector<std::string>& matched) {
  if (!FoldedPattern(std::string(lowered_query)).found_in(text)) return 0;
  matched.emplace_back(label);
  return weight;
}

namespace {

constexpr std::int32_t weight_of(FieldLabel field) {
  switch (field) {
    case kLabelId: return kIdWeight;
    case kLabelType: return kTypeWeight;
    case kLabelBody: return kBodyWeight;
    case kLabelLinks: return kLinkWeight;
    case kLabelFrontmatter: return kFrontmatterWeight;
  }
  return 0;
}

// Calls `on_match(span)` for each span of `fields` whose text contains the
// query. One scan runs over the whole buffer: an occurrence counts for the span
// it starts in when it also ends there; the scan then resumes at the next span.
template <typename OnMatch>
void for_each_matching_span(const FoldedPattern& query, const SearchFields& fields,
                            OnMatch on_match) {
  const std::vector<SearchFields::Span>& spans = fields.spans;
  if (query.empty()) {  // found in every text, empty ones included
    for (const SearchFields::Span& span : spans) on_match(span);
    return;
  }
  const std::string_view texts(fields.texts);
  const std::size_t m = query.text().size();
  std::size_t s = 0;
  std::size_t from = 0;
  while (s < spans.size()) {
    const std::size_t at = query.find(texts, from);
    if (at == std::string_view::npos) return;
    while (spans[s].end <= at) ++s;  // the span that `at` lies in
    if (at + m <= spans[s].end) {
      on_match(spans[s]);
      from = spans[s].end;
      ++s;
    } else {
      from = at + 1;
    }
  }
}

}  // namespace

FieldScore FieldScorer::score(const NodeIndexEntry& entry) const {
  std::int64_t total = 0;
  std::uint8_t labels = 0;
  for_each_matching_span(query_, entry.search, [&](const SearchFields::Span& span) {
    total += weight_of(span.field);
    labels |= span.field;
  });
  if (entry.body && query_.found_in(*entry.body)) {
    total += kBodyWeight;
    labels |= kLabelBody;
  }
  // Saturates rather than overflows (only a huge frontmatter could get there).
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return FieldScore{static_cast<std::int32_t>(std::min(total, kMax)), labels};
}

std::vector<std::string> label_names(std::uint8_t labels) {
  // Already in ascending byte order.
  static constexpr std::pair<std::uint8_t, std::string_view> kNames[] = {
      {kLabelBody, "body"},
      {kLabelFrontmatter, "frontmatter"},
      {kLabelId, "id"},
      {kLabelLinks, "links"},
      {kLabelType, "type"}};
  std::vector<std::string> names;
  for (const auto& [bit, name] : kNames)
    if (labels & bit) names.emplace_back(name);
  return names;
}

}  // namespace lorewood
