// The leftovers of node writes that a crash interrupted.
//
//   NodeTree tree = walk_node_tree(*root, filter, {.find_stale_temp_files = true});
//   discard_stale_temp_files(*root, tree);
//
// A temporary file is a leftover when nobody holds its lock (a live write
// holds it until its rename) and it is older than the moment between its
// creation and its locking. An open removes them, whether it scans or starts
// from a snapshot.
#pragma once

#include "index/tree_walk.h"
#include "platform/directory.h"

namespace lorewood {

// Removes the tree's stale temporary files that are abandoned; one that
// cannot be removed is left for a later open.
void discard_stale_temp_files(const platform::Directory& root, const NodeTree& tree);

// The same for the temporary files of atomic writes directly in `dir` (such
// as the state directory's large files): owner-only regular files of ours,
// named as those writes name them, abandoned.
void discard_stale_temp_files_in(const platform::Directory& dir);

}  // namespace lorewood
