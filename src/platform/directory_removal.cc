// Removing a directory tree without following links, at any depth.
//
// The walk holds one descriptor at a time: it goes down with openat on a name
// (never through a link) and back up with "..", checking on the way up that
// ".." is the directory it came from (so a directory moved meanwhile cannot
// lead the removal elsewhere). Each level keeps the names still to remove.
#include <cerrno>

#include "platform/directory.h"
#include "platform/fault_injection.h"

namespace lorewood::platform {
namespace {

struct Level {
  std::string name;            // the directory's name in its parent
  FileIdentity identity;       // of its parent, to check the way back up
  std::vector<DirEntry> todo;  // entries not yet removed
};

// Removes the non-directory entries of `level` until a subdirectory comes up;
// returns it (moved out of the list) or an empty name when the level is done.
IoResult<std::string> next_subdirectory(const Directory& dir, Level& level) {
  while (!level.todo.empty()) {
    DirEntry entry = std::move(level.todo.back());
    level.todo.pop_back();
    FileKind kind = entry.kind;
    if (kind == FileKind::Unknown) {
      auto info = dir.stat(entry.name, Links::Refuse);
      if (!info && has_errno(info.error(), ENOENT)) continue;
      if (!info) return std::unexpected(std::move(info.error()));
      kind = info->kind;
    }
    if (kind == FileKind::Directory) return std::move(entry.name);
    auto removed = dir.remove_file(entry.name);
    if (!removed && !has_errno(removed.error(), ENOENT)) return std::unexpected(removed.error());
  }
  return std::string();
}

}  // namespace

IoResult<void> Directory::remove_tree(std::string_view name) const {
  if (auto checked = check_entry_name(name); !checked) return checked;
  if (int e = injected_fault(FsOp::Remove, path_of(name))) return os_error(e);
  auto top = stat(name, Links::Refuse);
  if (!top) return has_errno(top.error(), ENOENT) ? IoResult<void>() : std::unexpected(top.error());
  if (top->kind != FileKind::Directory) return remove_file(name);

  auto self = info();
  if (!self) return std::unexpected(std::move(self.error()));
  auto opened = open_subdirectory(name, Links::Refuse);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Directory current = std::move(*opened);
  std::vector<Level> levels;
  levels.push_back({std::string(name), self->identity, {}});
  bool listed = false;
  for (;;) {
    Level& level = levels.back();
    if (!listed) {
      auto entries = current.list();
      if (!entries) return std::unexpected(std::move(entries.error()));
      level.todo = std::move(*entries);
      listed = true;
    }
    auto sub = next_subdirectory(current, level);
    if (!sub) return std::unexpected(std::move(sub.error()));
    if (!sub->empty()) {
      auto here = current.info();
      if (!here) return std::unexpected(std::move(here.error()));
      auto child = current.open_subdirectory(*sub, Links::Refuse);
      if (!child) return std::unexpected(std::move(child.error()));
      levels.push_back({std::move(*sub), here->identity, {}});
      current = std::move(*child);
      listed = false;
      continue;
    }
    // Every entry listed is gone; the directory itself goes from its parent.
    Level done = std::move(levels.back());
    levels.pop_back();
    if (levels.empty()) {
      auto removed = remove_directory(done.name);
      if (!removed && has_errno(removed.error(), ENOTEMPTY)) return remove_tree(name);
      return removed;
    }
    auto parent = current.open_parent();
    if (!parent) return std::unexpected(std::move(parent.error()));
    auto parent_info = parent->info();
    if (!parent_info) return std::unexpected(std::move(parent_info.error()));
    if (parent_info->identity != done.identity) return os_error(ESTALE);
    current = std::move(*parent);
    auto removed = current.remove_directory(done.name);
    // Something appeared meanwhile: list this level again.
    if (!removed && has_errno(removed.error(), ENOTEMPTY))
      listed = false;
    else if (!removed)
      return removed;
  }
}

}  // namespace lorewood::platform
