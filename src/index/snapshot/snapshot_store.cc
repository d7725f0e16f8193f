/*
 * Locates, opens and atomically rewrites the snapshot file under the root's state directory.
 * Reading opens only directories that already exist, refusing links at each level, and keeps the
 * descriptor and the size taken at open for the positioned reads that decode_snapshot drives
 * through reader(). Writing creates any missing directories, removes leftover temporary files,
 * then writes the file atomically and turns any I/O error into an index error that names the file.
 */
#include "index/snapshot/snapshot_store.h"

#include "batch/journal/state_dir.h"
#include "error/display_path.h"
#include "index/stale_temp_files.h"
#include "platform/directory.h"
#include "security/node_path.h"

namespace lorewood::snapshot {
namespace {

using platform::Directory;
using platform::Links;

// Fails rather than creating anything, so opening a snapshot never changes the tree under the
// root.
platform::IoResult<Directory> open_existing(const std::filesystem::path& root) {
  auto root_dir = Directory::open(root);
  if (!root_dir) return std::unexpected(std::move(root_dir.error()));
  auto state = root_dir->open_subdirectory(kStateDirName, Links::Refuse);
  if (!state) return std::unexpected(std::move(state.error()));
  return state->open_subdirectory(kSnapshotDirName, Links::Refuse);
}

platform::IoResult<Directory> open_or_make(const std::filesystem::path& root) {
  auto root_dir = Directory::open(root);
  if (!root_dir) return std::unexpected(std::move(root_dir.error()));
  bool created = false;
  auto state = journal::open_or_make(*root_dir, kStateDirName, created);
  if (!state) return std::unexpected(std::move(state.error()));
  // The snapshot directory is created inside the state directory, which must be opened or made
  // first.
  return journal::open_or_make(*state, kSnapshotDirName, created);
}

}  // namespace

std::optional<SnapshotFile> SnapshotFile::open(const std::filesystem::path& root) {
  auto dir = open_existing(root);
  if (!dir) return std::nullopt;
  platform::FileInfo opened;
  auto fd = dir->open_for_reading(kSnapshotFileName, Links::Refuse, &opened);
  if (!fd) return std::nullopt;
  return SnapshotFile(std::move(*fd), dir->path_of(kSnapshotFileName), opened.size);
}

bool SnapshotFile::read(std::uint64_t offset, std::size_t length, std::string& into) const {
  // Reads are bounded by the size taken at open, in a form that cannot overflow, so a file that
  // grew afterwards is never read past that size.
  if (offset > size_ || length > size_ - offset) return false;
  return platform::read_at(fd_.get(), offset, length, into, path_).has_value();
}

ReadBytes SnapshotFile::reader() const {
  return [this](std::uint64_t offset, std::size_t length, std::string& into) {
    return read(offset, length, into);
  };
}

Status write_snapshot_file(const std::filesystem::path& root, std::string_view bytes) {
  auto failed = [&](const IoError& io) {
    // The path is built only for the error message; the write itself goes through the opened
    // directory.
    const std::filesystem::path path = root / kStateDirName / kSnapshotDirName / kSnapshotFileName;
    return fail(LorewoodError::index("failed to write the snapshot at " + display_path(path) +
                                     ": " + io.description));
  };
  auto dir = open_or_make(root);
  if (!dir) return failed(dir.error());
  // A write that a crash interrupted left its temporary file (as large as
  // the snapshot): the next write takes it away.
  discard_stale_temp_files_in(*dir);
  if (auto written = dir->write_file_atomically(kSnapshotFileName, bytes); !written)
    return failed(written.error());
  return {};
}

}  // namespace lorewood::snapshot
