/*
 * Brings the index entry of one path into line with the file on disk. The path is made absolute
 * against the root, checked to lie under it, and stated with links followed. A path without the
 * "md" extension only updates the attachment record. A Markdown path that cannot be stated, or
 * that the options exclude, drops any entry held at that path. Otherwise the node is read, an id
 * already held at another path is refused, and the old entry at this path is replaced.
 */
#include "error/display_path.h"
#include "index/graph_index.h"
#include "index/scan_policy.h"
#include "index/tree_walk.h"
#include "platform/contained_path.h"
#include "security/node_path.h"

namespace lorewood {

Result<std::optional<std::string>> GraphIndex::update_file(const std::filesystem::path& path) {
  const std::filesystem::path full = path.is_absolute() ? path : root_path_ / path;
  std::optional<std::filesystem::path> relative = strip_root(full, root_path_);
  const std::string outside =
      "path " + display_path(full) + " is not under graph root " + display_path(root_path_);
  if (!relative) return fail(LorewoodError::index(outside));
  LW_RETURN_IF_ERROR(validate_relative_node_path(*relative));

  // A failed stat otherwise means the file is absent, which the steps below treat as a removal.
  auto info = platform::stat_under(root_path_, *relative, platform::Links::Follow);
  // A path whose directories lead out of the root through a link is not
  // under the root, whatever its text says.
  if (!info && platform::is_link_out_of_root(info.error()))
    return fail(LorewoodError::index(outside + ": " + info.error().description));
  if (!has_md_extension(*relative)) {
    update_attachment(*relative, info && info->kind == platform::FileKind::Regular);
    return std::optional<std::string>();
  }
  if (!info || excluded_path(options_, *relative)) {
    if (const std::string* held = id_at_path(*relative)) remove_entry(std::string(*held));
    forget_problem(*relative);
    return std::optional<std::string>();
  }

  LW_ASSIGN_OR_RETURN(Node node, read_file(full));
  const std::string key = relative_path_key(*relative);
  // The comparison uses relative_path_key, so re-reading the same file, whose id is held at this
  // very path, is not a duplicate.
  if (const NodeIndexEntry* existing = entry(node.metadata.id);
      existing != nullptr && relative_path_key(existing->relative_path) != key) {
    return fail(LorewoodError::duplicate_id(node.metadata.id, existing->relative_path, *relative));
  }
  // Whatever id this path held before is removed first, so an id change within the file leaves no
  // stale entry.
  if (const std::string* held = id_at_path(*relative)) remove_entry(std::string(*held));
  std::string id = node.metadata.id;
  forget_problem(*relative);
  LW_RETURN_IF_ERROR(insert_entry(std::move(node.metadata), std::move(*relative),
                                  std::move(node.body), node.derived));
  return std::optional<std::string>(std::move(id));
}

}  // namespace lorewood
