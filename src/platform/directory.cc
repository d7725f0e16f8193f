/*
 * Wraps a POSIX directory descriptor so that each operation names entries relative to it with the
 * *at system calls; the stored path goes to fault injection and becomes the path of opened
 * subdirectories and parents. Most operations first check the entry name, then ask injected_fault
 * whether a test wants this call to fail with an errno, and only then make the system call,
 * turning errno into an IoError. UniqueFd owns each descriptor and closes it on reset.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_injection.h"

namespace lorewood::platform {
namespace {

// O_DIRECTORY makes opening anything but a directory fail; O_CLOEXEC keeps descriptors out of
// child processes.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

FileInfo info_of(const struct stat& st) { return file_info_of_stat(st); }

// File systems that report DT_UNKNOWN leave the kind Unknown; a stat is then needed to learn it.
FileKind kind_of_dirent(unsigned char type) {
  switch (type) {
    case DT_REG: return FileKind::Regular;
    case DT_DIR: return FileKind::Directory;
    case DT_LNK: return FileKind::Symlink;
    case DT_FIFO: return FileKind::Fifo;
    case DT_CHR: return FileKind::CharDevice;
    case DT_BLK: return FileKind::BlockDevice;
    case DT_SOCK: return FileKind::Socket;
    default: return FileKind::Unknown;
  }
}

// The display path of a directory's parent.
std::filesystem::path parent_display_path(const std::filesystem::path& path) {
  // "notes/a" gives "notes"; a bare name, "/" or a path ending in a slash gets ".." appended, so
  // "a" becomes "a/..".
  if (path.has_filename() && !path.parent_path().empty()) return path.parent_path();
  return path / "..";
}

}  // namespace

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // With fd_ set to -1, a second reset closes nothing.
  fd_ = -1;
}

IoResult<void> check_entry_name(std::string_view name) {
  // Only a single entry of this directory can be named: empty, ".", "..", and names holding "/" or
  // NUL are refused.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return os_error(EINVAL);
  return {};
}

IoResult<Directory> Directory::open(const std::filesystem::path& path) {
  // A NUL would silently cut the text c_str hands to open, so such a path is refused.
  if (path.native().find('\0') != std::string::npos) return os_error(EINVAL);
  if (int e = injected_fault(FsOp::Open, path)) return os_error(e);
  // An empty path opens the current directory.
  const char* text = path.empty() ? "." : path.c_str();
  UniqueFd fd(::open(text, kDirectoryFlags));
  if (!fd.valid()) return os_error(errno);
  return Directory(std::move(fd), path);
}

IoResult<Directory> Directory::duplicate() const {
  // The duplicate is a separate descriptor for the same open directory, with close-on-exec set.
  UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) return os_error(errno);
  return Directory(std::move(fd), path_);
}

IoResult<UniqueFd> Directory::open_entry(std::string_view name, int flags, unsigned mode) const {
  if (auto checked = check_entry_name(name); !checked) return std::unexpected(checked.error());
  if (int e = injected_fault(FsOp::Open, path_of(name))) return os_error(e);
  const std::string text(name);
  // A call interrupted by a signal (EINTR) is retried; any other failure is returned.
  for (;;) {
    UniqueFd fd(::openat(fd_.get(), text.c_str(), flags | O_CLOEXEC, mode));
    if (fd.valid()) return fd;
    if (errno != EINTR) return os_error(errno);
  }
}

IoResult<Directory> Directory::open_subdirectory(std::string_view name, Links links) const {
  const int flags = kDirectoryFlags | (links == Links::Refuse ? O_NOFOLLOW : 0);
  auto fd = open_entry(name, flags);
  if (fd) return Directory(std::move(*fd), path_of(name));
  // A link opened with O_NOFOLLOW | O_DIRECTORY fails with ENOTDIR: say so.
  if (links == Links::Refuse && (has_errno(fd.error(), ENOTDIR) || has_errno(fd.error(), ELOOP))) {
    // The stat tells a refused link from a real non-directory, which keeps its own errno.
    if (auto entry = stat(name, Links::Refuse); entry && entry->kind == FileKind::Symlink)
      return std::unexpected(symbolic_link_refused("a directory"));
  }
  return std::unexpected(std::move(fd.error()));
}

IoResult<Directory> Directory::open_parent() const {
  const std::filesystem::path parent = parent_display_path(path_);
  if (int e = injected_fault(FsOp::Open, parent)) return os_error(e);
  // ".." is taken relative to the descriptor, so the parent is the real one even when the
  // directory was reached through a link.
  UniqueFd fd(::openat(fd_.get(), "..", kDirectoryFlags));
  if (!fd.valid()) return os_error(errno);
  return Directory(std::move(fd), parent);
}

IoResult<FileInfo> stat_open_file(int fd, const std::filesystem::path& path) {
  if (int e = injected_fault(FsOp::Stat, path)) return os_error(e);
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_error(errno);
  return info_of(st);
}

IoResult<FileInfo> Directory::info() const { return stat_open_file(fd_.get(), path_); }

IoResult<FileInfo> Directory::stat(std::string_view name, Links links) const {
  if (auto checked = check_entry_name(name); !checked) return std::unexpected(checked.error());
  if (int e = injected_fault(FsOp::Stat, path_of(name))) return os_error(e);
  struct stat st;
  // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target.
  const int flags = links == Links::Refuse ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(fd_.get(), std::string(name).c_str(), &st, flags) != 0) return os_error(errno);
  return info_of(st);
}

IoResult<bool> Directory::exists(std::string_view name) const {
  // Stat without following, so a dangling link counts as existing.
  auto entry = stat(name, Links::Refuse);
  if (entry) return true;
  if (has_errno(entry.error(), ENOENT)) return false;
  return std::unexpected(std::move(entry.error()));
}

IoResult<std::vector<DirEntry>> Directory::list() const {
  if (int e = injected_fault(FsOp::List, path_)) return os_error(e);
  // A second descriptor for the stream: closedir closes it, not ours.
  UniqueFd own(::openat(fd_.get(), ".", kDirectoryFlags));
  if (!own.valid()) return os_error(errno);
  DIR* stream = ::fdopendir(own.get());
  if (stream == nullptr) return os_error(errno);
  // Once fdopendir succeeds the stream owns the descriptor; releasing it keeps UniqueFd from
  // closing it a second time.
  own.release();
  std::vector<DirEntry> entries;
  // readdir returns null both at the end and on error; only a nonzero errno tells them apart, so
  // errno is cleared first.
  errno = 0;
  while (const struct dirent* entry = ::readdir(stream)) {
    std::string_view name(entry->d_name);
    if (name != "." && name != "..")
      entries.push_back({std::string(name), kind_of_dirent(entry->d_type)});
  }
  // errno is saved before closedir can change it.
  const int error = errno;
  ::closedir(stream);
  if (error != 0) return os_error(error);
  return entries;
}

IoResult<void> Directory::make_directory(std::string_view name, unsigned mode) const {
  if (auto checked = check_entry_name(name); !checked) return checked;
  if (int e = injected_fault(FsOp::CreateDir, path_of(name))) return os_error(e);
  if (::mkdirat(fd_.get(), std::string(name).c_str(), mode) != 0) return os_error(errno);
  return {};
}

IoResult<void> Directory::rename(std::string_view from, std::string_view to) const {
  if (auto checked = check_entry_name(from); !checked) return checked;
  if (auto checked = check_entry_name(to); !checked) return checked;
  // The fault is keyed on the destination name.
  if (int e = injected_fault(FsOp::Rename, path_of(to))) return os_error(e);
  if (::renameat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str()) != 0)
    return os_error(errno);
  return {};
}

IoResult<void> Directory::remove_file(std::string_view name) const {
  if (auto checked = check_entry_name(name); !checked) return checked;
  if (int e = injected_fault(FsOp::Remove, path_of(name))) return os_error(e);
  // With flags 0 unlinkat refuses directories; remove_directory below handles those, and only when
  // they are empty.
  if (::unlinkat(fd_.get(), std::string(name).c_str(), 0) != 0) return os_error(errno);
  return {};
}

IoResult<void> Directory::remove_directory(std::string_view name) const {
  if (auto checked = check_entry_name(name); !checked) return checked;
  if (int e = injected_fault(FsOp::RemoveDir, path_of(name))) return os_error(e);
  if (::unlinkat(fd_.get(), std::string(name).c_str(), AT_REMOVEDIR) != 0) return os_error(errno);
  return {};
}

IoResult<void> Directory::sync() const {
  if (int e = injected_fault(FsOp::Sync, path_)) return os_error(e);
  // Some file systems cannot sync a directory; nothing is lost by that.
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) return os_error(errno);
  return {};
}

}  // namespace lorewood::platform
