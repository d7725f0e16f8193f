// Edits of a frontmatter's YAML text that keep everything they do not change:
// comments, key order, quoting, blank lines and the layout of other entries.
//
//   edit_frontmatter("title: Notes  # mine\ntags: [a]\n",
//                    {{"suppressed", YamlValue::boolean(true)}, {"tags", std::nullopt}})
//     -> "title: Notes  # mine\nsuppressed: true\n"
//
// A changed entry of a block mapping gets its value replaced where it stands
// when old and new value each fit on the key's line (the key, the spacing and
// a trailing comment stay); otherwise the entry's lines are replaced. A
// removed entry loses its lines; a new entry is appended at the end. In a flow
// mapping (a JSON frontmatter) values are replaced where they stand, entries
// are removed with their comma, and new ones are appended after the last, in
// JSON form. The result is read back and must hold exactly the original
// mapping with the changes applied.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "node/yaml_value.h"

namespace lorewood {

// Set top-level `key` to `value`, or remove it when `value` is empty.
struct FrontmatterChange {
  std::string key;
  std::optional<YamlValue> value;
};

// `yaml` (a frontmatter's YAML text) with `changes` applied, in order. Fails
// when the text does not hold a mapping (or nothing), or when the edited text
// would not read back as intended; the caller then writes the frontmatter
// anew.
std::expected<std::string, std::string> edit_frontmatter(
    std::string_view yaml, std::span<const FrontmatterChange> changes);

}  // namespace lorewood
