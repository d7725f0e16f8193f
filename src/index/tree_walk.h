// The walk of a graph root for node files.
//
//   IoResult<platform::Directory> root = platform::Directory::open(root_path);
//   NodeTree tree = walk_node_tree(*root);
//   for (const NodeFile& file : tree.files) tree.relative_path(file) ...   // walk order
//
// Depth-first, each directory's entries in the order the system lists them.
// A WalkFilter (index/scan_policy.h) leaves out files and folders and lists
// the other files.
// Directories are opened one by one relative to their parent and never
// through a symbolic link (the root itself may be one), so a tree of any depth
// is walked and nothing outside it is reached through a link; a link to a
// regular file counts as a file. Entries that cannot be read (a directory
// without permission, a vanished entry) are skipped; directories named
// `.lorewood` are not entered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_tree.h"

namespace lorewood {

// A file found by the walk: its directory (an index into NodeTree::dirs) and name.
struct NodeFile {
  std::uint32_t dir = 0;
  std::string name;
};

struct NodeTree {
  std::vector<platform::TreeDirectory> dirs;  // dirs[0] is the root
  std::vector<NodeFile> files;                // the `.md` files, in walk order
  // Temporary files of node writes that a crash interrupted (when asked for).
  std::vector<NodeFile> stale_temp_files;

  // The file's path relative to the root ("notes/a.md").
  std::filesystem::path relative_path(const NodeFile& file) const;
};

// What a walk leaves out, and what else it lists (see index/scan_policy.h).
struct WalkFilter {
  // Given the path relative to the root of each entry met ("/"-separated) and
  // whether it is a folder; true leaves it out (a folder is not entered).
  std::function<bool(std::string_view relative, bool is_folder)> excludes;
  // When set, receives the relative paths of the regular files that are not
  // node files.
  std::vector<std::filesystem::path>* other_files = nullptr;
};

struct WalkOptions {
  // Also list the stale temporary files: names of exactly the node writes'
  // pattern (".tmp" and six letters or digits), regular files of ours with
  // owner-only permissions.
  bool find_stale_temp_files = false;
};

NodeTree walk_node_tree(const platform::Directory& root, const WalkFilter& filter = {},
                        WalkOptions options = {});

// The `.md` files under `root` in walk order, as root joined with their
// relative paths. Empty when the root cannot be opened.
std::vector<std::filesystem::path> find_node_files(const std::filesystem::path& root,
                                                   const WalkFilter& filter = {});

// Whether the final component has the extension "md" exactly (".md" alone has
// no extension).
bool has_md_extension(const std::filesystem::path& path);

// Whether `name` is a temporary name of a node write (".tmp" + 6 alphanumerics).
bool is_node_temp_name(std::string_view name);

}  // namespace lorewood
