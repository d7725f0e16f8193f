#include "index/stale_temp_files.h"

#include <ctime>
#include <string>

#include "platform/directory_tree.h"

namespace lorewood {
namespace {

// Older than the moment between a temporary file's creation and its locking.
constexpr long long kAbandonedAfterSeconds = 10;

bool remove_if_abandoned(const platform::Directory& dir, const std::string& name) {
  auto locked = dir.lock_existing_file(name);
  if (!locked || !*locked) return false;
  auto info = platform::stat_open_file((*locked)->get(), dir.path_of(name));
  if (!info || info->modified_unix > std::time(nullptr) - kAbandonedAfterSeconds) return false;
  return dir.remove_file(name).has_value();
}

}  // namespace

void discard_stale_temp_files(const platform::Directory& root, const NodeTree& tree) {
  platform::DirectoryCursor cursor(root, tree.dirs);
  for (const NodeFile& file : tree.stale_temp_files) {
    if (auto dir = cursor.at(file.dir)) remove_if_abandoned(**dir, file.name);
  }
}

}  // namespace lorewood
