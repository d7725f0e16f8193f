/*
 * Turns stat results into FileInfo values and words the errors the seam reports: kind names, a
 * file that is not regular, a refused symbolic link and an oversized read. Each error is an
 * IoError built from either the system's errno text or custom text, and has_errno recognizes a
 * system error by that text alone.
 */
#include "platform/file_info.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace lorewood::platform {

namespace {

// Combines whole seconds and the nanosecond part into one count, e.g. tv_sec 2 and tv_nsec 5 give
// 2000000005.
std::int64_t nanoseconds(const struct timespec& time) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return static_cast<std::int64_t>(time.tv_sec) * kPerSecond + time.tv_nsec;
}

}  // namespace

FileInfo file_info_of_stat(const struct stat& st) {
  // The mode keeps 07777, so the setuid, setgid and sticky bits stay beside the permission bits;
  // modified_unix is the seconds field alone.
  return FileInfo{file_kind_of_mode(st.st_mode),
                  FileIdentity{st.st_dev, st.st_ino},
                  static_cast<std::uint64_t>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<unsigned>(st.st_mode & 07777),
                  st.st_uid,
                  nanoseconds(st.st_mtim),
                  nanoseconds(st.st_ctim)};
}

FileKind file_kind_of_mode(unsigned st_mode) {
  switch (st_mode & S_IFMT) {
    case S_IFREG: return FileKind::Regular;
    case S_IFDIR: return FileKind::Directory;
    case S_IFLNK: return FileKind::Symlink;
    case S_IFIFO: return FileKind::Fifo;
    case S_IFCHR: return FileKind::CharDevice;
    case S_IFBLK: return FileKind::BlockDevice;
    case S_IFSOCK: return FileKind::Socket;
    default: return FileKind::Unknown;
  }
}

std::string_view describe_kind(FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return "a regular file";
    case FileKind::Directory: return "a directory";
    case FileKind::Symlink: return "a symbolic link";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::CharDevice: return "a character device";
    case FileKind::BlockDevice: return "a block device";
    case FileKind::Socket: return "a socket";
    case FileKind::Unknown: break;
  }
  return "of an unknown kind";
}

IoError not_regular_file(FileKind kind) {
  if (kind == FileKind::Directory) return IoError::from_errno(EISDIR);
  return IoError::custom("not a regular file (" + std::string(describe_kind(kind)) + ")");
}

IoError symbolic_link_refused(std::string_view expected) {
  return IoError::custom("not " + std::string(expected) +
                         " (a symbolic link, which is not followed here)");
}

bool has_errno(const IoError& error, int error_number) {
  // Compares the description text with the one from_errno builds for error_number.
  return error.description == IoError::from_errno(error_number).description;
}

IoError too_large(std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1 << 20;
  // Whole mebibytes print as MiB and anything else in bytes: 268435456 gives "256 MiB", 1000 gives
  // "1000 bytes".
  const std::string size =
      limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " bytes";
  return IoError::custom("file is larger than the " + size + " limit");
}

}  // namespace lorewood::platform
