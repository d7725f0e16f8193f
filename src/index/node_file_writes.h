// How the node mutations write a node file.
//
//   LW_RETURN_IF_ERROR(write_node_file(root, node, options));
//
// The strict mode writes the canonical text (Node::write_to): keys in their
// order, a final line feed, owner-only permission bits. An index that reads
// files leniently (a vault, whose files people write) keeps what the person
// wrote instead:
//   - the file's current text is edited (node/node_rewrite.h): unchanged
//     metadata keeps the frontmatter byte for byte, changed keys change alone
//     (comments, order and quoting of the rest stay), a file without
//     frontmatter stays without unless keys change;
//   - the body is written as given, with no line feed added;
//   - a file that does not exist yet, or whose current text does not read or
//     cannot be edited in place, gets the canonical frontmatter and the body
//     as given;
//   - the replaced file keeps its permission bits; a new file is owner-only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"
#include "index/index_options.h"
#include "node/node.h"

namespace lorewood {

// Writes `node` to root / node.relative_path atomically, as `options` say.
// The errors of Node::write_to.
Status write_node_file(const std::filesystem::path& root, const Node& node,
                       const IndexOptions& options);

// The text a lenient index writes for `node` over a file whose text is
// `current` (none when there is no readable file). NodeParse (the node's
// relative path, the writer's text) when the frontmatter cannot be written.
Result<std::string> lenient_file_text(std::optional<std::string_view> current, const Node& node,
                                      const std::filesystem::path& root,
                                      const IndexOptions& options);

}  // namespace lorewood
