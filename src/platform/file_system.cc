/*
 * Implements the file-system seam over POSIX calls: reading, durable writing, syncing, renaming,
 * removing and locking files. A process-wide fault injector guarded by a mutex is consulted by the
 * write, sync, rename, remove and directory-creation calls before they touch the disk.
 * write_file_atomically chains create_temp_file, write_all, sync_fd, rename_file and
 * sync_directory, and it removes the temporary file on any failure up to the rename.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/random.h"

namespace lorewood::platform {
namespace {

std::mutex& injector_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Empty until set_fault_injector stores one; every read and write of it holds injector_mutex.
FaultInjector& injector() {
  static FaultInjector value;
  return value;
}

std::unexpected<IoError> os_error(int error_number) {
  return std::unexpected(IoError::from_errno(error_number));
}

// Closes a descriptor on scope exit unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

void set_fault_injector(FaultInjector fault) {
  std::lock_guard lock(injector_mutex());
  injector() = std::move(fault);
}

int injected_fault(FsOp op, const fs::path& path) {
  std::lock_guard lock(injector_mutex());
  // The injector runs while the mutex is held, so calls from several threads are serialized, and
  // the injector must not itself call set_fault_injector or injected_fault.
  return injector() ? injector()(op, path) : 0;
}

IoResult<std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  FdCloser closer(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) return os_error(errno);
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
  std::string data;
  // Size from fstat is a hint: the file may grow or shrink while we read.
  std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  // One byte beyond the stat size lets the read that reaches end of file return 0 without a
  // resize: a 10-byte file reads 10 and then 0 from an 11-byte buffer.
  data.resize(capacity + 1);
  std::size_t used = 0;
  for (;;) {
    // A full buffer grows to twice its size plus 4096, so a file that grew since fstat, or that
    // reports size 0, is still read to the end: 1 becomes 4098, then 12292.
    if (used == data.size()) data.resize(data.size() * 2 + 4096);
    ssize_t got = ::read(fd, data.data() + used, data.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  data.resize(used);
  return data;
}

IoResult<void> write_all(int fd, std::string_view bytes, const fs::path& path) {
  if (int e = injected_fault(FsOp::Write, path)) return os_error(e);
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // Without this check, zero bytes accepted for a nonempty buffer would loop forever.
    if (put == 0) return std::unexpected(IoError::custom("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

IoResult<void> sync_fd(int fd, const fs::path& path) {
  if (int e = injected_fault(FsOp::Sync, path)) return os_error(e);
  if (::fsync(fd) != 0) return os_error(errno);
  return {};
}

IoResult<void> sync_directory(const fs::path& dir) {
  // An empty dir means the current directory, because parent_path of a bare file name is empty.
  const fs::path& target = dir.empty() ? fs::path(".") : dir;
  if (int e = injected_fault(FsOp::Sync, target)) return os_error(e);
  int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  FdCloser closer(fd);
  // EINVAL is tolerated because a directory on some file systems cannot be synced, and that is not
  // counted as a failure.
  if (::fsync(fd) != 0 && errno != EINVAL) return os_error(errno);
  return {};
}

IoResult<TempFile> create_temp_file(const fs::path& dir, std::string_view prefix) {
  // Tries up to 64 names. Only EEXIST (the name is already taken) leads to another try, and after
  // 64 collisions the call fails with EEXIST.
  for (int attempt = 0; attempt < 64; ++attempt) {
    fs::path candidate = dir / (std::string(prefix) + random_alphanumeric(6));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{fd, std::move(candidate)};
    if (errno != EEXIST) return os_error(errno);
  }
  return os_error(EEXIST);
}

IoResult<void> rename_file(const fs::path& from, const fs::path& to) {
  if (int e = injected_fault(FsOp::Rename, to)) return os_error(e);
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
  return {};
}

IoResult<void> write_file_atomically(const fs::path& target, std::string_view bytes,
                                     std::string_view temp_prefix, unsigned mode) {
  fs::path dir = target.parent_path();
  // Creating the file in the target's own directory keeps the rename within one file system, so it
  // can replace the target atomically.
  auto temp = create_temp_file(dir.empty() ? fs::path(".") : dir, temp_prefix);
  if (!temp) return std::unexpected(temp.error());
  // Unlinks the temporary file and passes the error on; every failure before the rename completes
  // goes through here and leaves target untouched.
  auto discard = [&](IoError error) -> IoResult<void> {
    ::unlink(temp->path.c_str());
    return std::unexpected(std::move(error));
  };
  {
    FdCloser closer(temp->fd);
    // The temporary file is created owner-only; other bits are set exactly.
    if (mode != kOwnerOnly && ::fchmod(temp->fd, mode) != 0)
      return discard(IoError::from_errno(errno));
    // Passing target rather than the temporary path means an injector keyed on the target's name
    // also fails the write and sync steps.
    if (auto written = write_all(temp->fd, bytes, target); !written)
      return discard(written.error());
    if (auto synced = sync_fd(temp->fd, target); !synced) return discard(synced.error());
  }
  if (auto renamed = rename_file(temp->path, target); !renamed) return discard(renamed.error());
  // The rename is the commit point; a failed directory sync cannot undo it, and
  // reporting it would describe a write that did take place as failed.
  (void)sync_directory(dir);
  return {};
}

IoResult<void> remove_file(const fs::path& path) {
  if (int e = injected_fault(FsOp::Remove, path)) return os_error(e);
  if (::unlink(path.c_str()) != 0) return os_error(errno);
  return {};
}

IoResult<void> remove_tree(const fs::path& path) {
  // Consulted once, with the tree's root, before anything is removed, so an injected fault never
  // leaves a tree half removed.
  if (int e = injected_fault(FsOp::Remove, path)) return os_error(e);
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return std::unexpected(IoError::from_errno(ec.value()));
  return {};
}

IoResult<void> create_directories(const fs::path& path, unsigned mode) {
  if (path.empty()) return {};
  if (int e = injected_fault(FsOp::CreateDir, path)) return os_error(e);
  struct stat info;
  // An existing directory (links followed) is success; any other existing entry fails with EEXIST.
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return os_error(EEXIST);
  }
  // Makes the parents first, recursively: a/b/c creates a, then a/b, then a/b/c, and each level
  // consults the injector with its own path.
  fs::path parent = path.parent_path();
  // The check parent != path stops at the root, whose parent_path is itself.
  if (!parent.empty() && parent != path) {
    if (auto made = create_directories(parent, mode); !made) return made;
  }
  // EEXIST here means the directory appeared between the stat and the mkdir, which counts as
  // success.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return os_error(errno);
  return {};
}

bool entry_exists(const fs::path& path) {
  struct stat info;
  // lstat does not follow a final link, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::optional<unsigned> permission_bits(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<unsigned>(info.st_mode & 0777);
}

std::optional<long long> modified_unix(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<long long>(info.st_mtim.tv_sec);
}

std::optional<long long> modified_unix_at(int dir_fd, const fs::path& path) {
  struct stat info;
  if (::fstatat(dir_fd, path.c_str(), &info, 0) != 0) return std::nullopt;
  return static_cast<long long>(info.st_mtim.tv_sec);
}

IoResult<UniqueFd> open_directory(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return UniqueFd(fd);
}

IoResult<fs::path> canonical_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return os_error(errno);
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

IoResult<std::uint64_t> file_size(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

IoResult<std::string> read_prefix(const fs::path& path, std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  FdCloser closer(fd);
  // Allocates max_bytes up front and shrinks the buffer to what was read; a max_bytes of 0 reads
  // nothing.
  std::string data(max_bytes, '\0');
  std::size_t used = 0;
  while (used < max_bytes) {
    ssize_t got = ::read(fd, data.data() + used, max_bytes - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  data.resize(used);
  return data;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

IoResult<UniqueFd> open_for_writing(const fs::path& path, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return os_error(errno);
  return UniqueFd(fd);
}

IoResult<std::optional<UniqueFd>> try_lock_exclusive(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // flock needs no write access: a lock file we may only read still locks.
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  UniqueFd owned(fd);
  for (;;) {
    // LOCK_NB makes flock fail with EWOULDBLOCK instead of waiting; a successful lock lasts as
    // long as the returned descriptor stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::optional<UniqueFd>(std::move(owned));
    if (errno == EINTR) continue;
    // A lock held elsewhere gives an empty optional, not an error; the descriptor closes when
    // owned goes out of scope.
    if (errno == EWOULDBLOCK) return std::optional<UniqueFd>();
    return os_error(errno);
  }
}

}  // namespace lorewood::platform
