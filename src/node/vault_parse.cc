/*
 * Reads node files leniently. A file may have no frontmatter, and when the rules allow it, a
 * missing, non-string or blank `id` or `type` is derived from the relative path or a default type.
 * Each such derivation is recorded in the node's derived bits. frame finds a block between whole
 * delimiter lines. MetadataReader maps the YAML root onto NodeMetadata, and when no rule applies
 * it fails with the same texts the strict parser uses. read_vault_node adds the file read and the
 * UTF-8 and root checks.
 */
#include "node/vault_parse.h"

#include <utility>

#include "error/display_path.h"
#include "node/frontmatter/yaml_reader.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Framed {
  std::optional<std::string_view> frontmatter;  // absent: the file has none
  std::string_view body;
};

// The line starting at `at` without its line end, and where the next begins.
std::pair<std::string_view, std::size_t> line_at(std::string_view text, std::size_t at) {
  std::size_t end = text.find('\n', at);
  std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
  if (end == std::string_view::npos) end = text.size();
  return {text.substr(at, end - at), next};
}

// Trailing spaces, tabs and carriage returns are ignored, so "--- \r" counts; leading ones are
// not. "..." only closes a block, and unlike the strict framing, "----" and "--- x" are not
// delimiters.
bool is_delimiter_line(std::string_view line, bool closing) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line == "---" || (closing && line == "...");
}

// The frontmatter runs from the line after the opening delimiter to the start of the closing line.
// The body starts past the closing line's line feed. For "---\nid: a\n...\nBody" that gives "id:
// a\n" and "Body".
Framed frame(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  auto [first, at] = line_at(text, 0);
  // Without an opening delimiter, the whole text minus byte order marks is body.
  if (!is_delimiter_line(first, false)) return Framed{std::nullopt, text};
  for (std::size_t start = at; start < text.size();) {
    auto [line, next] = line_at(text, start);
    if (is_delimiter_line(line, true))
      return Framed{text.substr(at, start - at), text.substr(next)};
    start = next;
  }
  return Framed{std::nullopt, text};  // never closed: a horizontal rule
}

std::string schema_error(const std::filesystem::path& path, std::string_view description) {
  return "invalid node frontmatter schema in " + display_path(path) + ": " +
         std::string(description);
}

// The text of a scalar key (numbers and booleans), or nullopt.
std::optional<std::string> key_text(const YamlValue& key) {
  switch (key.kind()) {
    case YamlValue::Kind::String: return key.as_string();
    case YamlValue::Kind::Bool: return key.as_bool() ? "true" : "false";
    case YamlValue::Kind::Int: return std::to_string(key.as_int());
    case YamlValue::Kind::UInt: return std::to_string(key.as_uint());
    case YamlValue::Kind::Float: return format_yaml_float(key.as_float());
    default: return std::nullopt;
  }
}

// Appends the strings of a `links` value, nested lists of strings flattened;
// false when it holds anything else.
bool collect_links(const YamlValue& value, std::vector<std::string>& links) {
  if (value.is_string()) {
    links.push_back(value.as_string());
    return true;
  }
  if (!value.is_sequence()) return false;
  for (const YamlValue& item : value.as_sequence())
    if (!collect_links(item, links)) return false;
  return true;
}

bool is_usable_text(const YamlValue* value) {
  return value != nullptr && value->is_string() && has_non_whitespace(value->as_string());
}

// The reader holds references to the path, the relative path and the rules, so it must not outlive
// them; parse_vault_node keeps it local.
class MetadataReader {
 public:
  MetadataReader(const std::filesystem::path& path, const std::filesystem::path& relative_path,
                 const LenientRules& rules)
      : path_(path), relative_path_(relative_path), rules_(rules) {}

  // A root that is neither null nor a mapping fails, whatever the rules. `id` and `type` are only
  // located in the loop, where a later key replaces the pointer. They are read after it, while
  // `root` still owns them.
  std::expected<LenientNode, std::string> read(YamlValue root, std::string_view body,
                                               std::uint8_t derived) {
    LenientNode node{{}, std::string(body), derived};
    if (!root.is_null() && !root.is_mapping()) {
      return std::unexpected(
          schema_error(path_, "invalid type: " + describe_yaml_value(root) + ", expected a map"));
    }
    const YamlValue* id = nullptr;
    const YamlValue* type = nullptr;
    if (root.is_mapping()) {
      for (auto& [key, value] : root.as_mapping()) {
        std::optional<std::string> name = key_text(key);
        if (!name) {
          return std::unexpected(schema_error(
              path_, "invalid type: " + describe_yaml_value(key) + ", expected a string key"));
        }
        if (*name == "id")
          id = &value;
        else if (*name == "type")
          type = &value;
        else
          take_field(std::move(*name), std::move(value), node.metadata);
      }
    }
    if (auto taken = take_id(id, node); !taken) return std::unexpected(taken.error());
    if (auto taken = take_type(type, node); !taken) return std::unexpected(taken.error());
    return node;
  }

 private:
  // A null `links` is dropped, and links that do not flatten to strings fall through into `extra`.
  // The first string source under either name is taken. A later one, a non-string one, or a null
  // once a source is set goes to `extra`.
  void take_field(std::string name, YamlValue value, NodeMetadata& metadata) {
    if (name == "links") {
      std::vector<std::string> links;
      if (value.is_null()) return;
      if (collect_links(value, links)) {
        metadata.links = std::move(links);
        return;
      }
    }
    if ((name == "source" || name == "source_uri") && !metadata.source) {
      if (value.is_null()) return;
      if (value.is_string()) {
        metadata.source = std::move(value.as_string());
        return;
      }
    }
    metadata.extra.insert_or_assign(std::move(name), std::move(value));
  }

  // Once the path supplies the id, a non-string or blank `id` value is not kept anywhere. For
  // relative path "notes/a.md" the derived id is "notes/a".
  std::expected<void, std::string> take_id(const YamlValue* value, LenientNode& node) {
    if (is_usable_text(value)) {
      node.metadata.id = value->as_string();
    } else if (rules_.id_from_path) {
      node.metadata.id = id_from_relative_path(relative_path_);
      node.derived |= kIdFromPath;
    } else {
      return missing("id", value);
    }
    return {};
  }

  // Works like take_id, but the fallback is the rules' default type, when one is set.
  std::expected<void, std::string> take_type(const YamlValue* value, LenientNode& node) {
    if (is_usable_text(value)) {
      node.metadata.node_type = value->as_string();
    } else if (rules_.default_type) {
      node.metadata.node_type = *rules_.default_type;
      node.derived |= kTypeDefaulted;
    } else {
      return missing("type", value);
    }
    return {};
  }

  // The strict texts for a field that is absent, not a string, or blank.
  std::unexpected<std::string> missing(std::string_view field, const YamlValue* value) const {
    if (value == nullptr)
      return std::unexpected(schema_error(path_, "missing field `" + std::string(field) + "`"));
    if (!value->is_string()) {
      return std::unexpected(schema_error(path_, "invalid type: " + describe_yaml_value(*value) +
                                                     ", expected a string for key `" +
                                                     std::string(field) + "`"));
    }
    return std::unexpected("node at " + display_path(path_) +
                           " is missing required frontmatter field `" + std::string(field) + "`");
  }

  const std::filesystem::path& path_;
  const std::filesystem::path& relative_path_;
  const LenientRules& rules_;
};

}  // namespace

// Empty, "." and "/" parts are skipped, so "/notes/./a.md" gives "notes/a". The ".md" suffix is
// cut only from a longer id, so a path of just ".md" stays ".md", and ".MD" is never cut.
std::string id_from_relative_path(const std::filesystem::path& relative_path) {
  std::string id;
  for (const std::filesystem::path& part : relative_path) {
    const std::string& text = part.native();
    if (text.empty() || text == "." || text == "/") continue;
    if (!id.empty()) id += '/';
    id += text;
  }
  if (id.size() > 3 && id.ends_with(".md")) id.resize(id.size() - 3);
  return id;
}

// Uses the same framing as parse_vault_node, in the FramedText form that rewrite_node_text takes.
FramedText frame_vault_text(std::string_view text) {
  const Framed framed = frame(text);
  return FramedText{framed.frontmatter, framed.body};
}

std::expected<LenientNode, std::string> parse_vault_node(std::string_view text,
                                                         const std::filesystem::path& path,
                                                         const std::filesystem::path& relative_path,
                                                         const LenientRules& rules) {
  const Framed framed = frame(text);
  MetadataReader reader(path, relative_path, rules);
  // With no block the root is null, so id and type must be derived or fail as missing;
  // kNoFrontmatter marks the file.
  if (!framed.frontmatter) return reader.read(YamlValue::null(), framed.body, kNoFrontmatter);
  // The frontmatter starts on the file's second line.
  auto yaml = parse_yaml(*framed.frontmatter, YamlTextOrigin{2, 1});
  if (!yaml)
    return std::unexpected("invalid YAML frontmatter in " + display_path(path) + ": " +
                           yaml.error());
  return reader.read(std::move(*yaml), framed.body, 0);
}

// Unlike Node::from_file, the root check comes before parsing, because the relative path is needed
// to derive an id.
Result<Node> read_vault_node(const std::filesystem::path& path, const std::filesystem::path& root,
                             const LenientRules& rules) {
  LW_ASSIGN_OR_RETURN(std::string text, read_node_text(path, root));
  if (!is_valid_utf8(text))
    return fail(
        LorewoodError::node_read(path, IoError::custom("stream did not contain valid UTF-8")));
  auto relative = strip_root(path, root);
  if (!relative) {
    return fail(LorewoodError::node_parse(
        path,
        "node path " + display_path(path) + " is not under graph root " + display_path(root)));
  }
  auto parsed = parse_vault_node(text, path, *relative, rules);
  if (!parsed) return fail(LorewoodError::node_parse(path, std::move(parsed.error())));
  // The derived bits are carried into the Node, so writers can tell which fields the file did not
  // give.
  return Node{std::move(parsed->metadata), std::move(parsed->body), std::move(*relative),
              parsed->derived};
}

}  // namespace lorewood
