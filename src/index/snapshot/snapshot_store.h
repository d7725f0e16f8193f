// Where the snapshot lives: root/.lorewood/snapshot/index.bin.
//
//   Status written = write_snapshot_file(root, bytes);          // atomically
//   std::optional<SnapshotFile> file = SnapshotFile::open(root);
//   decode_snapshot(file->size(), file->reader(), options);
//
// Every directory below the root is opened with links refused, and the file
// is read with links refused and replaced by rename, so a link planted at
// `.lorewood`, `.lorewood/snapshot` or the file itself is never followed out
// of the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"
#include "index/snapshot/snapshot_format.h"
#include "platform/unique_fd.h"

namespace lorewood::snapshot {

inline constexpr const char* kSnapshotDirName = "snapshot";
inline constexpr const char* kSnapshotFileName = "index.bin";

// The snapshot file, open for reads at offsets from several threads at once:
// each read copies only the bytes asked for into the caller's buffer, so a
// reader that decodes section by section never holds the whole file.
class SnapshotFile {
 public:
  // Nullopt when the file is absent or cannot be opened as a regular file.
  static std::optional<SnapshotFile> open(const std::filesystem::path& root);

  // The size when opened.
  std::uint64_t size() const { return size_; }
  // Exactly `length` bytes from `offset`; false when they cannot be read.
  bool read(std::uint64_t offset, std::size_t length, std::string& into) const;
  // read() as decode_snapshot takes it; valid while this file lives.
  ReadBytes reader() const;

 private:
  SnapshotFile(platform::UniqueFd fd, std::filesystem::path path, std::uint64_t size)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size) {}

  platform::UniqueFd fd_;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
};

// Writes `bytes` as the snapshot: a temporary file beside it, synced, renamed
// over it, the directory synced. Index error naming the file on failure (the
// snapshot there before, if any, is untouched).
Status write_snapshot_file(const std::filesystem::path& root, std::string_view bytes);

}  // namespace lorewood::snapshot
