/*
 * Rebuilds a node file's text after an edit, changing only the bytes that must change.
 * metadata_changes turns two records into edits of single frontmatter keys. rewrite_node_text
 * applies those edits to the file's own YAML text through edit_frontmatter. It then joins the
 * unchanged prefix, the edited YAML, the unchanged closing-delimiter line and the new body.
 * `framed` must hold views into `current` itself, because positions are found by pointer
 * difference.
 */
#include "node/node_rewrite.h"

#include <set>

#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_writer.h"
#include "node/markdown_framing.h"

namespace lorewood {
namespace {

constexpr std::string_view kDelimiter = "---";

// Only string keys can match. A null `file_keys` (no frontmatter) has no keys, so the source key
// then defaults to "source".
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

// What follows the closing delimiter as written, before the body: a line feed
// when the delimiter's line did not end and the body does not go on as it did
// (a carriage return line end, or nothing). The framing drops that line feed
// again when the file is read.
std::string_view body_separator(std::string_view closing, std::string_view body) {
  if (closing.ends_with('\n') || body.empty() || body.starts_with("\r\n")) return "";
  return "\n";
}

std::expected<std::string, std::string> new_frontmatter(std::span<const FrontmatterChange> changes,
                                                        std::string_view body) {
  // Editing an empty YAML text builds a frontmatter holding only the changed keys; a failure text
  // from the editor is passed through unchanged.
  auto yaml = edit_frontmatter("", changes);
  if (!yaml) return yaml;
  return std::string(kDelimiter) + "\n" + *yaml + std::string(kDelimiter) + "\n" +
         std::string(body);
}

}  // namespace

std::vector<FrontmatterChange> metadata_changes(const NodeMetadata& before,
                                                const NodeMetadata& after,
                                                const YamlValue& file_keys) {
  // Edits come in a fixed order: id, type, source, links, then extra keys in byte order. A nullopt
  // value removes its key, which happens for a cleared source, empty links or a dropped extra key.
  std::vector<FrontmatterChange> changes;
  if (after.id != before.id) changes.push_back({"id", YamlValue::string(after.id)});
  if (after.node_type != before.node_type)
    changes.push_back({"type", YamlValue::string(after.node_type)});
  if (after.source != before.source) {
    // The file's own spelling is kept only when it uses `source_uri` and not `source`; otherwise
    // the key is "source".
    const std::string key =
        has_key(file_keys, "source_uri") && !has_key(file_keys, "source") ? "source_uri" : "source";
    changes.push_back(
        {key, after.source ? std::optional(YamlValue::string(*after.source)) : std::nullopt});
  }
  if (after.links != before.links) {
    changes.push_back(
        {"links", after.links.empty() ? std::nullopt : std::optional(string_list(after.links))});
  }
  // The union of both key sets catches added and removed keys alike, and a key whose value is
  // equal in both yields no edit.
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

FramedText frame_strict(std::string_view text) {
  auto parts = split_markdown(text);
  if (!parts) return FramedText{std::nullopt, text};
  return FramedText{parts->yaml, parts->body};
}

std::expected<std::string, std::string> rewrite_node_text(std::string_view current,
                                                          const FramedText& framed,
                                                          const NodeMetadata& before,
                                                          const NodeMetadata& after,
                                                          std::string_view body) {
  // Without frontmatter, `current` is not used. Unchanged metadata gives the body alone; otherwise
  // a new frontmatter is placed in front of the body.
  if (!framed.yaml) {
    // No frontmatter: the fields were derived.
    const std::vector<FrontmatterChange> changes = metadata_changes(before, after, YamlValue());
    if (changes.empty()) return std::string(body);
    return new_frontmatter(changes, body);
  }
  const std::string_view old_yaml = *framed.yaml;
  // The YAML is parsed only to learn which keys the file names; the edit itself works on the text.
  auto file_keys = parse_yaml(old_yaml);
  if (!file_keys) return std::unexpected("frontmatter does not read: " + file_keys.error());
  const std::vector<FrontmatterChange> changes = metadata_changes(before, after, *file_keys);
  auto yaml = edit_frontmatter(old_yaml, changes);
  if (!yaml) return yaml;
  const std::size_t yaml_begin = static_cast<std::size_t>(old_yaml.data() - current.data());
  const std::size_t yaml_end = yaml_begin + old_yaml.size();
  const std::size_t body_begin = static_cast<std::size_t>(framed.body.data() - current.data());
  // Everything between the end of the YAML and the start of the body, that is the closing
  // delimiter line as framed, is copied as it was.
  const std::string_view closing = current.substr(yaml_end, body_begin - yaml_end);
  std::string text;
  text.reserve(current.size() + body.size());
  // The prefix keeps any byte order marks and the opening delimiter line.
  text.append(current.substr(0, yaml_begin)).append(*yaml).append(closing);
  text.append(body_separator(closing, body)).append(body);
  return text;
}

}  // namespace lorewood
