#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lorewood::platform {
namespace {

// A path the system would silently cut at its first NUL is refused instead.
bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// The directory holding `path` and the final name, for the Directory calls.
struct Split {
  fs::path dir;
  std::string name;
};

Split split(const fs::path& path) {
  fs::path dir = path.parent_path();
  return {dir.empty() ? fs::path(".") : dir, path.filename().native()};
}

IoResult<UniqueFd> open_path(const fs::path& path, int flags, unsigned mode = 0) {
  if (has_nul(path)) return os_error(EINVAL);
  if (int e = injected_fault(FsOp::Open, path)) return os_error(e);
  for (;;) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, mode));
    if (fd.valid()) return fd;
    if (errno != EINTR) return os_error(errno);
  }
}

IoResult<struct stat> stat_path(const fs::path& path, bool follow) {
  if (has_nul(path)) return os_error(EINVAL);
  if (int e = injected_fault(FsOp::Stat, path)) return os_error(e);
  struct stat info;
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
    return os_error(errno);
  return info;
}

}  // namespace

IoResult<std::string> read_file(const fs::path& path, std::uint64_t limit) {
  auto fd = open_path(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::unexpected(std::move(fd.error()));
  return read_open_file(fd->get(), limit, path);
}

IoResult<std::string> read_prefix(const fs::path& path, std::size_t max_bytes) {
  const Split at = split(path);
  auto dir = Directory::open(at.dir);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return dir->read_prefix(at.name, max_bytes, Links::Follow);
}

IoResult<void> sync_directory(const fs::path& dir) {
  auto opened = Directory::open(dir.empty() ? fs::path(".") : dir);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return opened->sync();
}

IoResult<void> rename_file(const fs::path& from, const fs::path& to) {
  if (has_nul(from) || has_nul(to)) return os_error(EINVAL);
  if (int e = injected_fault(FsOp::Rename, to)) return os_error(e);
  if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
  return {};
}

IoResult<void> write_file_atomically(const fs::path& target, std::string_view bytes,
                                     std::string_view temp_prefix, unsigned mode) {
  const Split at = split(target);
  auto dir = Directory::open(at.dir);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return dir->write_file_atomically(at.name, bytes, mode, temp_prefix);
}

IoResult<void> remove_file(const fs::path& path) {
  if (has_nul(path)) return os_error(EINVAL);
  if (int e = injected_fault(FsOp::Remove, path)) return os_error(e);
  if (::unlink(path.c_str()) != 0) return os_error(errno);
  return {};
}

IoResult<void> remove_tree(const fs::path& path) {
  const Split at = split(path);
  auto dir = Directory::open(at.dir);
  if (!dir) return has_errno(dir.error(), ENOENT) ? IoResult<void>() : std::unexpected(dir.error());
  return dir->remove_tree(at.name);
}

IoResult<void> create_directories(const fs::path& path, unsigned mode) {
  if (path.empty()) return {};
  if (has_nul(path)) return os_error(EINVAL);
  if (auto info = stat_path(path, true)) {
    if (S_ISDIR(info->st_mode)) return {};
    return os_error(EEXIST);
  }
  fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (auto made = create_directories(parent, mode); !made) return made;
  }
  if (int e = injected_fault(FsOp::CreateDir, path)) return os_error(e);
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return os_error(errno);
  return {};
}

bool entry_exists(const fs::path& path) { return stat_path(path, false).has_value(); }

std::optional<long long> modified_unix(const fs::path& path) {
  auto info = stat_path(path, true);
  if (!info) return std::nullopt;
  return static_cast<long long>(info->st_mtim.tv_sec);
}

std::optional<long long> modified_unix_at(int dir_fd, const fs::path& path) {
  if (has_nul(path) || injected_fault(FsOp::Stat, path) != 0) return std::nullopt;
  struct stat info;
  if (::fstatat(dir_fd, path.c_str(), &info, 0) != 0) return std::nullopt;
  return static_cast<long long>(info.st_mtim.tv_sec);
}

IoResult<fs::path> canonical_path(const fs::path& path) {
  if (has_nul(path)) return os_error(EINVAL);
  if (int e = injected_fault(FsOp::Stat, path)) return os_error(e);
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return os_error(errno);
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

IoResult<std::uint64_t> file_size(const fs::path& path) {
  auto info = stat_path(path, true);
  if (!info) return std::unexpected(std::move(info.error()));
  return static_cast<std::uint64_t>(info->st_size);
}

IoResult<UniqueFd> open_directory(const fs::path& path) {
  return open_path(path, O_RDONLY | O_DIRECTORY);
}

IoResult<UniqueFd> open_for_writing(const fs::path& path, unsigned mode) {
  return open_path(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, mode);
}

IoResult<bool> try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return os_error(errno);
  }
}

IoResult<std::optional<UniqueFd>> try_lock_exclusive(const fs::path& path) {
  const Split at = split(path);
  auto dir = Directory::open(at.dir);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto fd = dir->open_lock_file(at.name);
  if (!fd) return std::unexpected(std::move(fd.error()));
  auto locked = try_lock(fd->get());
  if (!locked) return std::unexpected(std::move(locked.error()));
  if (!*locked) return std::optional<UniqueFd>();
  return std::optional<UniqueFd>(std::move(*fd));
}

}  // namespace lorewood::platform
