// Reading node files leniently: notes as people keep them.
//
//   LenientRules rules{.id_from_path = true, .default_type = "note"};
//   Result<Node> node = read_vault_node(root / "notes/My Note.md", root, rules);
//   // a file without frontmatter: id "notes/My Note", type "note",
//   // node->derived == kNoFrontmatter | kIdFromPath | kTypeDefaulted
//
// Differences from the strict format (node.h):
// - Frontmatter is there only when the first line (after byte order marks) is
//   exactly "---" and a later line is exactly "---" or "..." (blanks after
//   them allowed). Otherwise the whole text is the body: a note may start
//   with a horizontal rule. The YAML between the two lines is read as it is.
// - The id is the `id` value when it is a string that is not blank; else,
//   with `id_from_path`, the relative path without ".md" ("/"-separated).
// - The type is the `type` value when it is a string that is not blank;
//   else `default_type` when given.
// - `links` holds strings (also written [[a]] unquoted, which YAML reads as a
//   nested list); any other value stays among the extra keys under "links".
//   A `source` or `source_uri` that is not a string stays there likewise.
//   Top-level keys that are numbers or booleans are kept under their text.
// Without id_from_path or default_type, a missing id or type fails as in the
// strict format, with the same messages. Invalid YAML, frontmatter that is not
// a mapping, and text that is not UTF-8 still fail: those files cannot be read
// without guessing.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"
#include "node/node.h"
#include "node/node_rewrite.h"

namespace lorewood {

struct LenientRules {
  bool id_from_path = false;
  std::optional<std::string> default_type;
};

struct LenientNode {
  NodeMetadata metadata;
  std::string body;
  std::uint8_t derived = 0;  // DerivedField bits
};

// The id a file at `relative_path` takes when it gives none: the path without
// its ".md" extension, components joined by "/".
std::string id_from_relative_path(const std::filesystem::path& relative_path);

// Parses the text of the file at `relative_path`; `path` names it in failure
// texts (the strict texts: "invalid YAML frontmatter in {}: ...").
std::expected<LenientNode, std::string> parse_vault_node(std::string_view text,
                                                         const std::filesystem::path& path,
                                                         const std::filesystem::path& relative_path,
                                                         const LenientRules& rules);

// Where the frontmatter's YAML text and the body lie, as parse_vault_node
// frames a file (views into `text`); writes that keep the file use it.
FramedText frame_vault_text(std::string_view text);

// Node::from_file with the lenient parse: NodeRead for I/O failures and text
// that is not UTF-8, NodeParse for the rest.
Result<Node> read_vault_node(const std::filesystem::path& path, const std::filesystem::path& root,
                             const LenientRules& rules);

}  // namespace lorewood
