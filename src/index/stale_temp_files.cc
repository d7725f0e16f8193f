/*
 * Removes temporary files left behind by interrupted writes, either in one directory or across the
 * files a tree walk flagged. A file is removed only once it can be locked and has gone unmodified
 * for ten seconds.
 */
#include "index/stale_temp_files.h"

#include <unistd.h>

#include <ctime>
#include <string>

#include "index/tree_walk.h"
#include "platform/directory_tree.h"

namespace lorewood {
namespace {

// Older than the moment between a temporary file's creation and its locking.
constexpr long long kAbandonedAfterSeconds = 10;

bool remove_if_abandoned(const platform::Directory& dir, const std::string& name) {
  auto locked = dir.lock_existing_file(name);
  if (!locked || !*locked) return false;
  auto info = platform::stat_open_file((*locked)->get(), dir.path_of(name));
  // With the clock at 1000, a file modified at 995 is kept and one modified at 990 is removed.
  if (!info || info->modified_unix > std::time(nullptr) - kAbandonedAfterSeconds) return false;
  return dir.remove_file(name).has_value();
}

}  // namespace

void discard_stale_temp_files_in(const platform::Directory& dir) {
  auto entries = dir.list();
  if (!entries) return;
  for (const platform::DirEntry& entry : *entries) {
    if (!is_node_temp_name(entry.name)) continue;
    auto info = dir.stat(entry.name, platform::Links::Refuse);
    // Skips links, anything that is not a regular file, files open to group or others, and files
    // that another user owns.
    if (!info || info->kind != platform::FileKind::Regular || (info->mode & 077) != 0 ||
        info->owner != ::geteuid())
      continue;
    remove_if_abandoned(dir, entry.name);
  }
}

void discard_stale_temp_files(const platform::Directory& root, const NodeTree& tree) {
  platform::DirectoryCursor cursor(root, tree.dirs);
  for (const NodeFile& file : tree.stale_temp_files) {
    if (auto dir = cursor.at(file.dir)) remove_if_abandoned(**dir, file.name);
  }
}

}  // namespace lorewood
