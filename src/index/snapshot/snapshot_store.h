// Where the snapshot lives: root/.lorewood/snapshot/index.bin.
//
//   Status written = write_snapshot_file(root, bytes);          // atomically
//   std::optional<std::string> bytes = read_snapshot_file(root);
//
// Every directory below the root is opened with links refused, and the file
// is read with links refused and replaced by rename, so a link planted at
// `.lorewood`, `.lorewood/snapshot` or the file itself is never followed out
// of the root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"

namespace lorewood::snapshot {

inline constexpr const char* kSnapshotDirName = "snapshot";
inline constexpr const char* kSnapshotFileName = "index.bin";

// The whole file in one read; nullopt when it is absent or cannot be read.
std::optional<std::string> read_snapshot_file(const std::filesystem::path& root);

// Writes `bytes` as the snapshot: a temporary file beside it, synced, renamed
// over it, the directory synced. Index error naming the file on failure (the
// snapshot there before, if any, is untouched).
Status write_snapshot_file(const std::filesystem::path& root, std::string_view bytes);

}  // namespace lorewood::snapshot
