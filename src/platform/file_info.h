// What the seam reports about a file-system entry, and the refusals it words.
//
//   IoResult<FileInfo> info = dir.stat("a.md", Links::Follow);
//   if (info && info->kind != FileKind::Regular) return not_regular_file(info->kind);
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string_view>

#include "error/lorewood_error.h"

namespace lorewood::platform {

template <typename T>
using IoResult = std::expected<T, IoError>;

enum class FileKind {
  Unknown,  // a listing that does not say (examine the entry to know)
  Regular,
  Directory,
  Symlink,
  Fifo,
  CharDevice,
  BlockDevice,
  Socket,
};

// Which file a path reached: equal identities are the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileInfo {
  FileKind kind = FileKind::Unknown;
  FileIdentity identity;
  std::uint64_t size = 0;
  // Modification time, whole seconds since the epoch (rounded down).
  long long modified_unix = 0;
  // Permission bits (07777) and owner.
  unsigned mode = 0;
  uid_t owner = 0;
  // Modification and status change times in nanoseconds since the epoch:
  // with the size and identity, what tells that a file changed since it was read.
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
};

// What to do when the final name of an operation is a symbolic link.
enum class Links { Refuse, Follow };

// What a stat result tells, as FileInfo.
FileInfo file_info_of_stat(const struct stat& st);

// The kind as the stat mode bits tell it.
FileKind file_kind_of_mode(unsigned st_mode);

// "a FIFO", "a character device", "a directory", ...
std::string_view describe_kind(FileKind kind);

// The error for a file that is not a regular file ("not a regular file (a FIFO)");
// a directory gets the system's EISDIR text.
IoError not_regular_file(FileKind kind);

// The error for a symbolic link met where links are not followed.
IoError symbolic_link_refused(std::string_view expected);

// The error for a read beyond `limit` bytes ("file is larger than the 256 MiB limit").
IoError too_large(std::uint64_t limit);

// Whether `error` is the system's error `error_number`.
bool has_errno(const IoError& error, int error_number);

// std::unexpected of the system's error `error_number`.
inline std::unexpected<IoError> os_error(int error_number) {
  return std::unexpected(IoError::from_errno(error_number));
}

}  // namespace lorewood::platform
