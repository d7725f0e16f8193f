// Recursive walk of a graph root for node files.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace lorewood {

// What a walk leaves out, and what else it lists (see index/scan_policy.h).
struct WalkFilter {
  // Given the path relative to the root of each entry met ("/"-separated) and
  // whether it is a folder; true leaves it out (a folder is not entered).
  std::function<bool(std::string_view relative, bool is_folder)> excludes;
  // When set, receives the relative paths of the regular files that are not
  // node files.
  std::vector<std::filesystem::path>* other_files = nullptr;
};

// The `.md` files under `root`, depth-first, each directory in the order the
// operating system lists it. Symbolic links to directories are not followed
// (the root itself is); links to regular files count as files; unreadable or
// vanished entries are skipped; directories named `.lorewood` are not entered.
std::vector<std::filesystem::path> find_node_files(const std::filesystem::path& root,
                                                   const WalkFilter& filter = {});

// Whether the final component has the extension "md" exactly (".md" alone has
// no extension).
bool has_md_extension(const std::filesystem::path& path);

}  // namespace lorewood
