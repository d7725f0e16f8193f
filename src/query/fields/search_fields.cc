#include "query/search_fields.h"

#include "query/folded_text.h"
#include "query/search_text.h"
#include "query/tags.h"
#include "query/time_value.h"

namespace lorewood {

namespace {

class SpanWriter {
 public:
  explicit SpanWriter(SearchFields& fields) : fields_(fields) {}

  void add(std::string_view text, FieldLabel field) {
    fields_.texts += text;
    fields_.spans.push_back({static_cast<std::uint32_t>(fields_.texts.size()), field});
  }

 private:
  SearchFields& fields_;
};

using ExtraMap = std::map<std::string, YamlValue>;

// The span of the value under `key` when that value holds a string. Spans run
// id, type, each link, then key and value of each extra entry in key order.
std::size_t string_span(const NodeMetadata& metadata, std::string_view key) {
  std::size_t span = 2 + metadata.links.size();
  for (const auto& [name, value] : metadata.extra) {
    if (name == key) return value.untagged().is_string() ? span + 1 : SearchFields::kNoSpan;
    span += 2;
  }
  return SearchFields::kNoSpan;
}

std::optional<std::int64_t> time_field(const ExtraMap& extra, const std::string& key) {
  auto found = extra.find(key);
  if (found == extra.end()) return std::nullopt;
  return parse_time_value(found->second);
}

// True only for the boolean true (after removing tag wrappers): false, the
// string "true", numbers and null do not suppress.
bool is_suppressed(const ExtraMap& extra) {
  auto found = extra.find("suppressed");
  if (found == extra.end()) return false;
  const YamlValue& value = found->second.untagged();
  return value.kind() == YamlValue::Kind::Bool && value.as_bool();
}

}  // namespace

SearchFields make_search_fields(const NodeMetadata& metadata) {
  SearchFields fields;
  fields.spans.reserve(2 + metadata.links.size() + 2 * metadata.extra.size());
  SpanWriter writer(fields);
  writer.add(metadata.id, kLabelId);
  writer.add(metadata.node_type, kLabelType);
  for (const std::string& link : metadata.links) writer.add(link, kLabelLinks);
  std::string value_text;
  for (const auto& [key, value] : metadata.extra) {
    writer.add(key, kLabelFrontmatter);
    value_to_search_text(value, value_text);
    writer.add(value_text, kLabelFrontmatter);
  }
  fields.texts.shrink_to_fit();

  const ExtraMap& extra = metadata.extra;
  if (auto tags = extra.find("tags"); tags != extra.end()) {
    for (const std::string& tag : tags_from_value(tags->second))
      fields.folded_tags.push_back(fold_ascii(tag));
    fields.folded_tags.shrink_to_fit();
  }
  fields.suppressed = is_suppressed(extra);
  fields.project_span = string_span(metadata, "project");
  if (fields.project_span == SearchFields::kNoSpan)
    fields.project_span = string_span(metadata, "project_id");
  fields.supersedes_span = string_span(metadata, "supersedes");
  fields.canonical_id_span = string_span(metadata, "canonical_id");
  fields.valid_from = time_field(extra, "valid_from");
  fields.valid_until = time_field(extra, "valid_until");
  return fields;
}

}  // namespace lorewood
