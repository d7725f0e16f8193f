// The node file text format: "---", YAML frontmatter, a line starting with
// "---", then the Markdown body.
#include <string>
#include <string_view>

#include "error/display_path.h"
#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_writer.h"
#include "node/markdown_framing.h"
#include "node/node.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

// parse_markdown_node wraps every schema description from to_metadata in this prefix, so those
// descriptions carry no path of their own.
std::string schema_error(const std::filesystem::path& path, std::string_view description) {
  return "invalid node frontmatter schema in " + display_path(path) + ": " +
         std::string(description);
}

std::string invalid_type(const YamlValue& value, std::string_view expected) {
  return "invalid type: " + describe_yaml_value(value) + ", expected " + std::string(expected);
}

// Position (1-based line, column in characters) of `offset` within `text`.
YamlTextOrigin origin_of(std::string_view text, std::size_t offset) {
  // Walks each byte before `offset`, starting from the default origin. A line feed starts the next
  // line at column 1, and any byte that is not a UTF-8 continuation byte (top bits 10) adds a
  // column. For "---\n  x" and offset 6, the line feed moves one line down and the two spaces then
  // leave column 3.
  YamlTextOrigin origin;
  for (std::size_t k = 0; k < offset; ++k) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '\n') {
      ++origin.line;
      origin.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++origin.column;
    }
  }
  return origin;
}

// Fills `field` from a value that must be a string.
std::expected<void, std::string> take_string(YamlValue& value, std::string_view key,
                                             std::string& field) {
  // Moves the string out of `value`, which the caller is consuming; a value of any other kind
  // fails with a text that names the key.
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "a string for key `" + std::string(key) + "`"));
  field = std::move(value.as_string());
  return {};
}

// A null `links` leaves the list empty. Otherwise every item must be a string, and the first item
// that is not fails the whole parse.
std::expected<void, std::string> take_links(YamlValue& value, std::vector<std::string>& links) {
  if (value.is_null()) return {};
  if (!value.is_sequence())
    return std::unexpected(invalid_type(value, "a sequence of strings for key `links`"));
  YamlSequence& items = value.as_sequence();
  links.reserve(items.size());
  for (YamlValue& item : items) {
    if (!item.is_string()) return std::unexpected(invalid_type(item, "a string in `links`"));
    links.push_back(std::move(item.as_string()));
  }
  return {};
}

// The record held by the frontmatter value (a mapping, or null for none).
// Failure texts are the descriptions of the schema violation.
std::expected<NodeMetadata, std::string> to_metadata(YamlValue root) {
  // Empty frontmatter parses to null, so it fails as a missing `id`. Presence is checked only
  // after the loop because keys may come in any order, and a blank `id` or `type` still counts as
  // present here.
  NodeMetadata metadata;
  if (root.is_null()) return std::unexpected(std::string("missing field `id`"));
  if (!root.is_mapping()) return std::unexpected(invalid_type(root, "a map"));
  bool have_id = false, have_type = false, have_source = false;
  for (auto& [key, value] : root.as_mapping()) {
    if (!key.is_string()) return std::unexpected(invalid_type(key, "a string key"));
    std::string& name = key.as_string();
    // This starts out holding success, so branches that assign nothing (extra keys, a null source)
    // pass the check at the end of the loop body.
    std::expected<void, std::string> taken;
    if (name == "id") {
      have_id = true;
      taken = take_string(value, name, metadata.id);
    } else if (name == "type") {
      have_type = true;
      taken = take_string(value, name, metadata.node_type);
    } else if (name == "links") {
      taken = take_links(value, metadata.links);
    } else if (name == "source" || name == "source_uri") {
      // `source` and `source_uri` fill one field, so a second occurrence of either fails, even
      // when the first was null.
      if (have_source) return std::unexpected(std::string("duplicate field `source`"));
      have_source = true;
      if (!value.is_null()) {
        metadata.source.emplace();
        taken = take_string(value, name, *metadata.source);
      }
    } else {
      // The map orders unknown keys by key, not by where they stood in the file.
      metadata.extra.insert_or_assign(std::move(name), std::move(value));
    }
    if (!taken) return std::unexpected(std::move(taken.error()));
  }
  if (!have_id) return std::unexpected(std::string("missing field `id`"));
  if (!have_type) return std::unexpected(std::string("missing field `type`"));
  return metadata;
}

// `text` without trailing Unicode white space.
std::string_view trim_end(std::string_view text) {
  // The trimmed view lies inside `text`, so its end marks where the trailing white space starts.
  // Leading white space stays because the cut begins at 0.
  std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

std::expected<ParsedNode, std::string> parse_markdown_node(std::string_view text,
                                                           const std::filesystem::path& path) {
  auto parts = split_markdown(text);
  if (!parts && parts.error() == FramingError::NoOpeningDelimiter) {
    return std::unexpected("node at " + display_path(path) +
                           " must start with YAML frontmatter delimited by ---");
  }
  if (!parts)
    return std::unexpected(
        std::string("markdown file is missing closing frontmatter delimiter (---)"));
  if (!is_valid_utf8(parts->yaml)) {
    return std::unexpected("invalid YAML frontmatter in " + display_path(path) +
                           ": frontmatter is not valid UTF-8");
  }
  // The YAML's offset in the whole text lets parse errors name file positions. A leading byte
  // order mark counts as one column, and the opening delimiter line counts as one line.
  const std::size_t offset = static_cast<std::size_t>(parts->yaml.data() - text.data());
  auto yaml = parse_yaml(parts->yaml, origin_of(text, offset));
  if (!yaml) {
    return std::unexpected("invalid YAML frontmatter in " + display_path(path) + ": " +
                           yaml.error());
  }
  auto metadata = to_metadata(std::move(*yaml));
  if (!metadata) return std::unexpected(schema_error(path, metadata.error()));
  // to_metadata accepts any string, so an `id` made only of white space is caught here.
  if (trim_unicode_whitespace(metadata->id).empty()) {
    return std::unexpected("node at " + display_path(path) +
                           " is missing required frontmatter field `id`");
  }
  if (trim_unicode_whitespace(metadata->node_type).empty()) {
    return std::unexpected("node at " + display_path(path) +
                           " is missing required frontmatter field `type`");
  }
  return ParsedNode{std::move(*metadata), std::string(parts->body)};
}

std::expected<std::string, std::string> serialize_markdown_node(const NodeMetadata& metadata,
                                                                std::string_view body) {
  auto yaml = write_frontmatter_yaml(metadata);
  if (!yaml) return std::unexpected("failed to serialize frontmatter: " + yaml.error());
  // Cutting the writer's trailing white space leaves exactly one line feed before the closing
  // delimiter.
  std::string_view frontmatter = trim_end(*yaml);
  std::string text;
  text.reserve(frontmatter.size() + body.size() + 16);
  text.append("---\n").append(frontmatter).append("\n---\n").append(body);
  // A non-empty body always ends in a line feed. For body "Hi" the text is
  // "---\n<yaml>\n---\nHi\n". Reading it back drops the line feed after the closing delimiter, so
  // the body returns as given plus that final line feed.
  if (!body.empty() && body.back() != '\n') text.push_back('\n');
  return text;
}

}  // namespace lorewood
