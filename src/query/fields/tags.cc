#include "query/tags.h"

#include <algorithm>

#include "platform/seeded_hash.h"
#include "query/folded_text.h"

namespace lorewood {

namespace {

// Above this many (node tag, required tag) pairs, node tags are hashed.
constexpr std::size_t kPairwiseLimit = 256;

// Calls `visit` with each tag text of the "tags" value, in order.
template <typename Visit>
void for_each_tag(const YamlValue& value, Visit visit) {
  if (value.is_string()) {
    visit(value.as_string());
    return;
  }
  if (!value.is_sequence()) return;
  for (const YamlValue& item : value.as_sequence()) {
    const YamlValue& plain = item.untagged();
    if (plain.is_string()) visit(plain.as_string());
  }
}

}  // namespace

std::vector<std::string> tags_from_value(const YamlValue& value) {
  std::vector<std::string> tags;
  for_each_tag(value, [&](const std::string& tag) { tags.push_back(tag); });
  return tags;
}

bool tags_match(const std::map<std::string, YamlValue>& extra,
                const std::vector<std::string>& required) {
  if (required.empty()) return true;
  return TagFilter(required).matches(extra);
}

TagFilter::TagFilter(const std::vector<std::string>& required) {
  folded_.reserve(required.size());
  for (const std::string& tag : required) folded_.push_back(fold_ascii(tag));
}

namespace {

// Whether every wanted tag (folded) is among `tags`, which compare to a
// wanted tag with `equal` and fold with `fold`.
template <typename Tags, typename Equal, typename Fold>
bool all_present(const std::vector<std::string>& wanted, const Tags& tags, Equal equal, Fold fold) {
  if (tags.size() * wanted.size() <= kPairwiseLimit) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
      return std::any_of(tags.begin(), tags.end(), [&](const auto& tag) { return equal(tag, w); });
    });
  }
  // Many tags on both sides: one hashed pass instead of every pair.
  TextSet folded_tags;
  for (const auto& tag : tags) folded_tags.insert(fold(tag));
  return std::all_of(wanted.begin(), wanted.end(),
                     [&](const std::string& w) { return folded_tags.contains(w); });
}

}  // namespace

bool TagFilter::matches(const std::map<std::string, YamlValue>& extra) const {
  if (folded_.empty()) return true;
  auto found = extra.find("tags");
  if (found == extra.end()) return false;
  std::vector<std::string_view> tags;
  for_each_tag(found->second, [&](const std::string& tag) { tags.push_back(tag); });
  return all_present(folded_, tags, equal_folded,
                     [](std::string_view tag) { return fold_ascii(tag); });
}

bool TagFilter::matches_folded(const TextList& folded_tags) const {
  if (folded_.empty()) return true;
  return all_present(
      folded_, folded_tags, [](std::string_view a, const std::string& b) { return a == b; },
      [](std::string_view tag) { return std::string(tag); });
}

}  // namespace lorewood
