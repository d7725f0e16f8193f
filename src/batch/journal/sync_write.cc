/*
 * Writes a byte string to a file and forces it to stable storage, reporting any failure as an
 * Index error that names the path. sync_write opens the path's parent directory and passes the
 * bare filename to sync_write_at, which creates the file through that directory handle with the
 * given mode, writes every byte, then syncs the descriptor.
 */
#include "batch/journal.h"
#include "batch/journal/state_dir.h"
#include "error/display_path.h"
#include "platform/directory.h"

namespace lorewood {

namespace journal {

Status sync_write_at(const platform::Directory& dir, const std::string& name,
                     std::string_view bytes, unsigned mode) {
  const std::filesystem::path path = dir.path_of(name);
  auto file = dir.open_for_writing(name, mode);
  if (!file)
    return fail(LorewoodError::index("failed to create " + display_path(path) + ": " +
                                     file.error().description));
  auto written = platform::write_all(file->get(), bytes, path);
  // The sync runs only after a complete write, and both failures share the "failed to sync"
  // wording.
  if (written) written = platform::sync_fd(file->get(), path);
  if (!written)
    return fail(LorewoodError::index("failed to sync " + display_path(path) + ": " +
                                     written.error().description));
  return {};
}

}  // namespace journal

Status sync_write(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  const std::filesystem::path parent = path.parent_path();
  // A bare filename such as "manifest" has an empty parent_path, so "." is opened instead.
  auto dir = platform::Directory::open(parent.empty() ? "." : parent);
  if (!dir)
    return fail(LorewoodError::index("failed to create " + display_path(path) + ": " +
                                     dir.error().description));
  return journal::sync_write_at(*dir, path.filename().native(), bytes, mode);
}

}  // namespace lorewood
