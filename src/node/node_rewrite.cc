#include "node/node_rewrite.h"

#include <set>

#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_writer.h"
#include "node/markdown_framing.h"

namespace lorewood {
namespace {

constexpr std::string_view kDelimiter = "---";

bool has_key(const YamlValue& mapping, std::string_view key) {
  if (!mapping.is_mapping()) return false;
  for (const auto& [k, v] : mapping.as_mapping())
    if (k.is_string() && k.as_string() == key) return true;
  return false;
}

YamlValue string_list(const std::vector<std::string>& items) {
  YamlSequence sequence;
  sequence.reserve(items.size());
  for (const std::string& item : items) sequence.push_back(YamlValue::string(item));
  return YamlValue::sequence(std::move(sequence));
}

// What goes between the closing "---" and the body: a line feed (dropped again
// when the file is read), unless the file had none there and the body goes on
// as it did (a carriage return line end, or nothing).
std::string_view body_separator(bool had_line_feed, std::string_view body) {
  if (!had_line_feed && (body.empty() || body.starts_with("\r\n"))) return "";
  return "\n";
}

std::expected<std::string, std::string> new_frontmatter(std::span<const FrontmatterChange> changes,
                                                        std::string_view body) {
  auto yaml = edit_frontmatter("", changes);
  if (!yaml) return yaml;
  return std::string(kDelimiter) + "\n" + *yaml + std::string(kDelimiter) + "\n" +
         std::string(body);
}

}  // namespace

std::vector<FrontmatterChange> metadata_changes(const NodeMetadata& before,
                                                const NodeMetadata& after,
                                                const YamlValue& file_keys) {
  std::vector<FrontmatterChange> changes;
  if (after.id != before.id) changes.push_back({"id", YamlValue::string(after.id)});
  if (after.node_type != before.node_type)
    changes.push_back({"type", YamlValue::string(after.node_type)});
  if (after.source != before.source) {
    const std::string key =
        has_key(file_keys, "source_uri") && !has_key(file_keys, "source") ? "source_uri" : "source";
    changes.push_back(
        {key, after.source ? std::optional(YamlValue::string(*after.source)) : std::nullopt});
  }
  if (after.links != before.links) {
    changes.push_back(
        {"links", after.links.empty() ? std::nullopt : std::optional(string_list(after.links))});
  }
  std::set<std::string> keys;
  for (const auto& [key, value] : before.extra) keys.insert(key);
  for (const auto& [key, value] : after.extra) keys.insert(key);
  for (const std::string& key : keys) {
    auto was = before.extra.find(key);
    auto now = after.extra.find(key);
    const bool had = was != before.extra.end(), has = now != after.extra.end();
    if (had && has && was->second == now->second) continue;
    changes.push_back({key, has ? std::optional(now->second) : std::nullopt});
  }
  return changes;
}

std::expected<std::string, std::string> rewrite_node_text(std::string_view current,
                                                          const NodeMetadata& before,
                                                          const NodeMetadata& after,
                                                          std::string_view body) {
  auto parts = split_markdown(current);
  if (!parts) {
    // No frontmatter: the fields were derived.
    const std::vector<FrontmatterChange> changes = metadata_changes(before, after, YamlValue());
    if (changes.empty()) return std::string(body);
    return new_frontmatter(changes, body);
  }
  auto file_keys = parse_yaml(parts->yaml);
  if (!file_keys) return std::unexpected("frontmatter does not read: " + file_keys.error());
  const std::vector<FrontmatterChange> changes = metadata_changes(before, after, *file_keys);
  auto yaml = edit_frontmatter(parts->yaml, changes);
  if (!yaml) return yaml;
  const std::size_t yaml_begin = static_cast<std::size_t>(parts->yaml.data() - current.data());
  const std::size_t closing = yaml_begin + parts->yaml.size();
  const bool had_line_feed = parts->body.data() > current.data() + closing + kDelimiter.size();
  std::string text;
  text.reserve(current.size() + body.size());
  text.append(current.substr(0, yaml_begin)).append(*yaml).append(kDelimiter);
  text.append(body_separator(had_line_feed, body)).append(body);
  return text;
}

}  // namespace lorewood
