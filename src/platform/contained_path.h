// Paths under a graph root, resolved without leaving it.
//
//   IoResult<Directory> root = Directory::open(root_path);
//   IoResult<ParentDirectory> at = open_parent_under(*root, "notes/a.md", MissingDirs::Create);
//   at->dir.write_file_atomically(at->name, text);      // notes/a.md, inside the root for sure
//
// The directories on the way are opened one component at a time relative to
// the previous one, so a path of any length works. A component that is a
// symbolic link is followed only when the directory it reaches lies inside
// the root (checked on the opened directory itself, by walking ".." up to the
// root); a link that leads outside is refused before anything is read or
// written there. The final name is not resolved: the caller decides whether a
// link there is followed (reading a node file through a link is allowed).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"

namespace lorewood::platform {

enum class MissingDirs { Fail, Create };

struct ParentDirectory {
  Directory dir;
  std::string name;  // the final component of the path
};

// Opens the directory holding root/relative. `relative` must be relative,
// without ".." components or NUL (EINVAL otherwise), and name a file (a final
// component). With MissingDirs::Create, missing directories are created
// (mode 0777 before the umask). A component that is a link out of the root
// fails with link_leaves_root; one that is not a directory with ENOTDIR.
IoResult<ParentDirectory> open_parent_under(const Directory& root,
                                            const std::filesystem::path& relative,
                                            MissingDirs missing);

// Opens the directory root/relative itself, under the same rules.
IoResult<Directory> open_directory_under(const Directory& root,
                                         const std::filesystem::path& relative);

// Whether the open directory `dir` is the directory `root` or lies below it.
IoResult<bool> lies_within(const Directory& dir, const Directory& root);

// The ordinary components of a relative path ("." and empty ones dropped);
// EINVAL for an absolute path, a ".." component or a NUL.
IoResult<std::vector<std::string>> path_components(const std::filesystem::path& relative);

// The refusal of a path component that is a link leading out of the root,
// and the test for it.
IoError link_leaves_root(const std::filesystem::path& component);
bool is_link_out_of_root(const IoError& error);

// The same operations from path text: the root is opened first (following a
// link given as the root itself).
IoResult<std::string> read_file_under(const std::filesystem::path& root,
                                      const std::filesystem::path& relative, std::uint64_t limit);
IoResult<FileInfo> stat_under(const std::filesystem::path& root,
                              const std::filesystem::path& relative, Links links);
// False when nothing is there (a link itself counts as something).
IoResult<bool> exists_under(const std::filesystem::path& root,
                            const std::filesystem::path& relative);
IoResult<void> remove_file_under(const std::filesystem::path& root,
                                 const std::filesystem::path& relative);
IoResult<void> write_file_under(const std::filesystem::path& root,
                                const std::filesystem::path& relative, std::string_view bytes,
                                unsigned mode = kOwnerOnly);

}  // namespace lorewood::platform
