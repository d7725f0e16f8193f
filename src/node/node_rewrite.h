// A node file's new text made from its current text, so that a write changes
// only what changed: the frontmatter keeps its comments, order, quoting and
// layout, and the body is written exactly as given.
//
//   current: "---\ntitle: Notes  # mine\nid: a\ntype: note\n---\nOld body"
//   rewrite_node_text(current, frame_strict(current), before, after_with_suppressed,
//                     "New body")
//     -> "---\ntitle: Notes  # mine\nid: a\ntype: note\nsuppressed: true\n---\nNew body"
//
// Rules:
//   - metadata equal to `before` keeps the frontmatter text byte for byte;
//   - a changed field or extra key becomes a frontmatter edit of that key
//     alone (frontmatter_edit.h); `source` keeps the name the file gave it
//     (source or source_uri), empty links remove the key;
//   - everything before the YAML text (byte order marks, the opening "---"
//     line) and the closing delimiter's line stay; a line feed follows that
//     line when it had none and the body does not go on as it did (a carriage
//     return line end, or an empty body); the body is written as given, with
//     no line feed added;
//   - a file without frontmatter stays without when the metadata did not
//     change (its fields were derived); otherwise it gets a frontmatter
//     holding only the changed keys.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/frontmatter/frontmatter_edit.h"
#include "node/node.h"

namespace lorewood {

// The edits of the top-level frontmatter keys that turn `before` into
// `after`; `file_keys` is the file's own frontmatter mapping (null for none),
// which decides the name of the source key.
std::vector<FrontmatterChange> metadata_changes(const NodeMetadata& before,
                                                const NodeMetadata& after,
                                                const YamlValue& file_keys);

// Where a file's frontmatter YAML text and body lie, as the reader that read
// it framed them; views into the file's text. No `yaml`: no frontmatter.
struct FramedText {
  std::optional<std::string_view> yaml;
  std::string_view body;
};

// The framing of parse_markdown_node (markdown_framing.h); a text that does
// not split has no frontmatter and is all body.
FramedText frame_strict(std::string_view text);

// The new text of a file whose text `current`, framed as `framed`, reads as
// `before`. What lies between the YAML text and the body (the closing
// delimiter's line) stays. Fails when the frontmatter cannot be edited in
// place (frontmatter_edit.h); the caller then writes the node in the
// canonical form.
std::expected<std::string, std::string> rewrite_node_text(std::string_view current,
                                                          const FramedText& framed,
                                                          const NodeMetadata& before,
                                                          const NodeMetadata& after,
                                                          std::string_view body);

}  // namespace lorewood
