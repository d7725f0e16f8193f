/*
 * Resolves paths below a graph root one directory component at a time, each opened relative to the
 * previous one with links refused. path_components splits and checks the relative text, and
 * open_chain walks the directories through open_component. open_parent_under stops one component
 * short and hands back the holding directory and the final name. A component that is a link is
 * followed only after lies_within, climbing ".." from the opened directory, finds the root. The
 * path-text helpers at the end open the root first and then act on the final name through the
 * returned directory.
 */
#include "platform/contained_path.h"

#include <cerrno>

namespace lorewood::platform {
namespace {

// Opens one component below `dir`, creating it when asked; a link is
// followed only into the root.
IoResult<Directory> open_component(const Directory& dir, const std::string& name,
                                   const Directory& root, MissingDirs missing) {
  // Opening with links refused first means a link component is never entered before its target has
  // been checked below.
  auto sub = dir.open_subdirectory(name, Links::Refuse);
  if (!sub && missing == MissingDirs::Create && has_errno(sub.error(), ENOENT)) {
    auto made = dir.make_directory(name);
    // EEXIST is tolerated, for instance when the directory appeared between the failed open and
    // mkdir; the open is then retried.
    if (!made && !has_errno(made.error(), EEXIST)) return std::unexpected(std::move(made.error()));
    sub = dir.open_subdirectory(name, Links::Refuse);
  }
  if (sub) return sub;
  auto entry = dir.stat(name, Links::Refuse);
  // Anything but a link keeps the original open error, so a regular file here stays ENOTDIR.
  if (!entry || entry->kind != FileKind::Symlink) return sub;
  auto followed = dir.open_subdirectory(name, Links::Follow);
  if (!followed) return followed;
  // The check runs on the opened directory, not on path text, so what is checked is exactly what
  // was reached.
  auto inside = lies_within(*followed, root);
  if (!inside) return std::unexpected(std::move(inside.error()));
  if (!*inside) return std::unexpected(link_leaves_root(dir.path_of(name)));
  return followed;
}

IoResult<Directory> open_chain(const Directory& root, const std::vector<std::string>& names,
                               std::size_t count, MissingDirs missing) {
  // Starting from a duplicate leaves `root` open and untouched; each step replaces `current`, and
  // the loop stops at the first error, which is returned.
  auto current = root.duplicate();
  for (std::size_t k = 0; k < count && current; ++k)
    current = open_component(*current, names[k], root, missing);
  return current;
}

}  // namespace

// link_leaves_root and is_link_out_of_root share this suffix; the error is recognised only by its
// text ending.
constexpr std::string_view kLeavesRoot =
    " is a symbolic link to a directory outside the graph root";

IoError link_leaves_root(const std::filesystem::path& component) {
  return IoError::custom(component.string() + std::string(kLeavesRoot));
}

bool is_link_out_of_root(const IoError& error) {
  return std::string_view(error.description).ends_with(kLeavesRoot);
}

IoResult<std::vector<std::string>> path_components(const std::filesystem::path& relative) {
  const std::string& text = relative.native();
  if (text.find('\0') != std::string::npos || (!text.empty() && text.front() == '/'))
    return os_error(EINVAL);
  std::vector<std::string> names;
  std::size_t start = 0;
  // Running while start <= size visits the trailing segment too: "a//./b/" yields "a" and "b", and
  // "" yields no names.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + start, end - start);
    // ".." is refused wherever it appears, so "a/../b" fails with EINVAL.
    if (part == "..") return os_error(EINVAL);
    if (!part.empty() && part != ".") names.emplace_back(part);
    start = end + 1;
  }
  return names;
}

IoResult<bool> lies_within(const Directory& dir, const Directory& root) {
  auto root_info = root.info();
  if (!root_info) return std::unexpected(std::move(root_info.error()));
  auto here = dir.info();
  if (!here) return std::unexpected(std::move(here.error()));
  if (here->identity == root_info->identity) return true;
  auto current = dir.open_parent();
  while (current) {
    auto info = current->info();
    if (!info) return std::unexpected(std::move(info.error()));
    if (info->identity == root_info->identity) return true;
    if (info->identity == here->identity) return false;  // "/" is its own parent
    // `here` now holds the level just checked, so the next round can tell when ".." leads back to
    // the same directory.
    here = info;
    current = current->open_parent();
  }
  // The loop ends only when opening a parent fails, so that failure is returned.
  return std::unexpected(std::move(current.error()));
}

IoResult<ParentDirectory> open_parent_under(const Directory& root,
                                            const std::filesystem::path& relative,
                                            MissingDirs missing) {
  auto names = path_components(relative);
  if (!names) return std::unexpected(std::move(names.error()));
  // A path with no ordinary components, such as "" or ".", names no file and is refused.
  if (names->empty()) return os_error(EINVAL);
  auto dir = open_chain(root, *names, names->size() - 1, missing);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return ParentDirectory{std::move(*dir), std::move(names->back())};
}

IoResult<Directory> open_directory_under(const Directory& root,
                                         const std::filesystem::path& relative) {
  auto names = path_components(relative);
  if (!names) return std::unexpected(std::move(names.error()));
  // All components are opened and none created; an empty path yields a duplicate of the root
  // itself.
  return open_chain(root, *names, names->size(), MissingDirs::Fail);
}

namespace {

IoResult<ParentDirectory> parent_of(const std::filesystem::path& root,
                                    const std::filesystem::path& relative, MissingDirs missing) {
  auto dir = Directory::open(root);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return open_parent_under(*dir, relative, missing);
}

}  // namespace

IoResult<std::string> read_file_under(const std::filesystem::path& root,
                                      const std::filesystem::path& relative, std::uint64_t limit) {
  auto at = parent_of(root, relative, MissingDirs::Fail);
  if (!at) return std::unexpected(std::move(at.error()));
  return at->dir.read_file(at->name, limit, Links::Follow);
}

IoResult<FileInfo> stat_under(const std::filesystem::path& root,
                              const std::filesystem::path& relative, Links links) {
  auto at = parent_of(root, relative, MissingDirs::Fail);
  if (!at) return std::unexpected(std::move(at.error()));
  return at->dir.stat(at->name, links);
}

IoResult<bool> exists_under(const std::filesystem::path& root,
                            const std::filesystem::path& relative) {
  auto at = parent_of(root, relative, MissingDirs::Fail);
  // ENOENT or ENOTDIR on the way means a directory on the path is missing or is not a directory,
  // so nothing can be there: false, not an error.
  if (!at && (has_errno(at.error(), ENOENT) || has_errno(at.error(), ENOTDIR))) return false;
  if (!at) return std::unexpected(std::move(at.error()));
  return at->dir.exists(at->name);
}

IoResult<void> remove_file_under(const std::filesystem::path& root,
                                 const std::filesystem::path& relative) {
  auto at = parent_of(root, relative, MissingDirs::Fail);
  if (!at) return std::unexpected(std::move(at.error()));
  return at->dir.remove_file(at->name);
}

IoResult<void> write_file_under(const std::filesystem::path& root,
                                const std::filesystem::path& relative, std::string_view bytes,
                                unsigned mode) {
  // Only writing creates missing directories; the other helpers fail on them.
  auto at = parent_of(root, relative, MissingDirs::Create);
  if (!at) return std::unexpected(std::move(at.error()));
  return at->dir.write_file_atomically(at->name, bytes, mode);
}

}  // namespace lorewood::platform
