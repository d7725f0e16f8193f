#include "platform/modified_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "platform/fault_injection.h"
#include "platform/fault_injection_active.h"

namespace lorewood::platform {

namespace {

// statx of `name` under `dir_fd`, asking for the modification time only.
std::optional<long long> statx_modified(int dir_fd, const char* name) {
  // Measured: the call itself is the cost (about 3 to 5 microseconds here);
  // anything allocated beside it shows in the change feed's time.
  struct statx info;
  if (::statx(dir_fd, name, AT_STATX_SYNC_AS_STAT, STATX_MTIME, &info) != 0) return std::nullopt;
  if ((info.stx_mask & STATX_MTIME) == 0) return std::nullopt;
  return static_cast<long long>(info.stx_mtime.tv_sec);
}

}  // namespace

std::optional<long long> Directory::modified_unix(std::string_view name) const {
  if (!check_entry_name(name)) return std::nullopt;
  // The display path is built only for an injector, and a short name is
  // terminated on the stack: the stat is all a call should cost.
  if (fault_injection_active() && injected_fault(FsOp::Stat, path_of(name)) != 0)
    return std::nullopt;
  char buffer[256];
  if (name.size() >= sizeof buffer) return statx_modified(fd_.get(), std::string(name).c_str());
  name.copy(buffer, name.size());
  buffer[name.size()] = '\0';
  return statx_modified(fd_.get(), buffer);
}

ModifiedTimes::ModifiedTimes(std::filesystem::path root) : root_(std::move(root)) {
  if (auto dir = Directory::open(root_)) root_dir_.emplace(std::move(*dir));
}

const Directory* ModifiedTimes::directory(std::string_view parent) {
  auto found = dirs_.find(parent);
  if (found == dirs_.end()) {
    std::optional<Directory> opened;
    if (auto dir = Directory::open(root_ / parent)) opened.emplace(std::move(*dir));
    found = dirs_.emplace(std::string(parent), std::move(opened)).first;
  }
  return found->second ? &*found->second : nullptr;
}

std::optional<long long> ModifiedTimes::operator()(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  const std::size_t slash = relative.rfind('/');
  const Directory* dir = root_dir_ ? &*root_dir_ : nullptr;
  std::string_view name = relative;
  if (slash != std::string_view::npos && dir != nullptr) {
    if (const Directory* held = directory(relative.substr(0, slash))) {
      dir = held;
      name = relative.substr(slash + 1);
    }
  }
  if (dir != nullptr && !name.empty() && name.find('/') == std::string_view::npos)
    return dir->modified_unix(name);
  // A path through the root's descriptor, or the joined path without one.
  const std::filesystem::path path = root_ / relative;
  if (injected_fault(FsOp::Stat, path) != 0) return std::nullopt;
  if (dir != nullptr) return statx_modified(dir->fd(), std::string(relative).c_str());
  return statx_modified(AT_FDCWD, path.c_str());
}

}  // namespace lorewood::platform
