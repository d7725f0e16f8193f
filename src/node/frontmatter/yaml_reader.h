// YAML reader: one YAML document into a YamlValue tree.
//
//   parse_yaml("id: a\ntags: [x, y]\n")  ->  {id: "a", tags: ["x", "y"]}
//
// libyaml's event parser reads the text into the tree builder
// (yaml_tree_builder.h). libyaml reads YAML 1.1; where that differs from YAML
// 1.2 in ways people meet in frontmatter, the text is rewritten first
// (yaml12_compat.h): raw line separators (U+2028, U+2029, U+0085) are read as
// the ordinary characters they are, and a blank line holding a tab reads as
// an empty line.
//
// Plain scalars resolve by the YAML 1.2 core schema (yaml_core_schema.h);
// quoted and block scalars are strings. The standard tags !!str !!int !!float
// !!bool !!null !!seq !!map give plain values; any other tag gives a tagged
// value whose inner value resolves as if it were untagged. Aliases are expanded
// into copies. Duplicate keys are refused. Hostile input fails with an error
// text, never with a stack overflow or unbounded memory: nesting depth and the
// amount of copied content are limited (constants below).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "node/yaml_value.h"

namespace lorewood {

// Deepest nesting of sequences and mappings accepted, counting the outermost
// collection as level 1.
inline constexpr std::size_t kYamlMaxDepth = 256;
// Anchored content is copied once when anchored and once per alias; these bound
// the total copied nodes and scalar bytes of one document.
inline constexpr std::size_t kYamlMaxCopiedNodes = 100000;
inline constexpr std::size_t kYamlMaxCopiedBytes = std::size_t{16} << 20;

// Where the text begins inside the file it was cut from (1-based), so that
// error positions name lines and columns of that file. The column applies to
// the text's first line only.
struct YamlTextOrigin {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Where an entry of a document's top-level mapping lies in its text, in byte
// offsets of the text.
struct YamlEntrySpan {
  std::size_t key_start = 0;
  std::size_t value_start = 0;  // the value node, its tag and anchor included
  std::size_t value_end = 0;    // just after the value's last character
  // A block scalar or a non-empty block collection: the value spans lines
  // below its key.
  bool value_is_block = false;
  bool value_is_empty = false;  // no value written ("key:" alone)
};

struct YamlLayout {
  enum class Root { Empty, BlockMapping, FlowMapping, Other };
  Root root = Root::Empty;
  std::size_t flow_end = 0;            // a flow mapping root: where its '}' is
  std::vector<YamlEntrySpan> entries;  // one per entry of a root mapping, in order
};

struct YamlDocument {
  YamlValue value;
  YamlLayout layout;
};

// Reads `text` as at most one YAML document. An empty stream (no document,
// only blanks or comments) reads as null. On failure returns a one-line
// description ending in the position, such as
// "did not find expected key at line 3 column 5".
std::expected<YamlValue, std::string> parse_yaml(std::string_view text, YamlTextOrigin origin = {});

// parse_yaml, and where the entries of the top-level mapping lie in the text
// (for edits that keep the rest of the text as it is).
std::expected<YamlDocument, std::string> parse_yaml_document(std::string_view text,
                                                             YamlTextOrigin origin = {});

}  // namespace lorewood
