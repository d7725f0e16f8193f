#include "index/snapshot/snapshot_store.h"

#include "batch/journal/state_dir.h"
#include "error/display_path.h"
#include "platform/directory.h"
#include "security/node_path.h"

namespace lorewood::snapshot {
namespace {

using platform::Directory;
using platform::Links;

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
  return journal::open_or_make(*state, kSnapshotDirName, created);
}

}  // namespace

std::optional<std::string> read_snapshot_file(const std::filesystem::path& root) {
  auto dir = open_existing(root);
  if (!dir) return std::nullopt;
  auto bytes = dir->read_file(kSnapshotFileName, platform::kNoSizeLimit, Links::Refuse);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

Status write_snapshot_file(const std::filesystem::path& root, std::string_view bytes) {
  auto failed = [&](const IoError& io) {
    const std::filesystem::path path = root / kStateDirName / kSnapshotDirName / kSnapshotFileName;
    return fail(LorewoodError::index("failed to write the snapshot at " + display_path(path) +
                                     ": " + io.description));
  };
  auto dir = open_or_make(root);
  if (!dir) return failed(dir.error());
  if (auto written = dir->write_file_atomically(kSnapshotFileName, bytes); !written)
    return failed(written.error());
  return {};
}

}  // namespace lorewood::snapshot
