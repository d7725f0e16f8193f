// Reading and writing the files of an open directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/directory.h"
#include "platform/fault_injection.h"
#include "platform/random.h"

namespace lorewood::platform {
namespace {

// Opening for reading never blocks (a FIFO without a writer, a device) and
// never makes a terminal ours.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

int link_flag(Links links) { return links == Links::Refuse ? O_NOFOLLOW : 0; }

// The open descriptor's size, or the refusal of its kind when it is not a
// regular file; `opened` (may be null) receives what fstat told.
IoResult<std::uint64_t> regular_size(int fd, FileInfo* opened = nullptr) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_file(file_kind_of_mode(st.st_mode)));
  if (opened != nullptr) *opened = file_info_of_stat(st);
  return static_cast<std::uint64_t>(st.st_size);
}

// A symbolic link refused by O_NOFOLLOW comes back as ELOOP: say what it is.
IoError explain_refused_link(IoError error) {
  return has_errno(error, ELOOP) ? symbolic_link_refused("a regular file") : error;
}

// Reads into `data` from offset `used` until end of file or `cap` bytes.
IoResult<std::size_t> read_up_to(int fd, std::string& data, std::size_t used, std::size_t cap) {
  while (used < cap) {
    if (used == data.size()) data.resize(std::min(cap, data.size() * 2 + 4096));
    const ssize_t got = ::read(fd, data.data() + used, data.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  return used;
}

}  // namespace

IoResult<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  if (int e = injected_fault(FsOp::Write, path)) return os_error(e);
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (put == 0) return std::unexpected(IoError::custom("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

IoResult<void> sync_fd(int fd, const std::filesystem::path& path) {
  if (int e = injected_fault(FsOp::Sync, path)) return os_error(e);
  if (::fsync(fd) != 0) return os_error(errno);
  return {};
}

IoResult<std::string> read_open_file(int fd, std::uint64_t limit, const std::filesystem::path& path,
                                     FileInfo* opened) {
  auto size = regular_size(fd, opened);
  if (!size) return std::unexpected(std::move(size.error()));
  if (*size > limit) return std::unexpected(too_large(limit));
  if (int e = injected_fault(FsOp::Read, path)) return os_error(e);
  // The size is a hint: the file may grow or shrink while it is read. One
  // byte beyond the limit tells a file that grew past it.
  const std::size_t cap = static_cast<std::size_t>(limit) + 1;
  std::string data(std::min<std::size_t>(static_cast<std::size_t>(*size) + 1, cap), '\0');
  auto used = read_up_to(fd, data, 0, cap);
  if (!used) return std::unexpected(std::move(used.error()));
  if (*used > limit) return std::unexpected(too_large(limit));
  data.resize(*used);
  return data;
}

IoResult<std::string> Directory::read_file(std::string_view name, std::uint64_t limit, Links links,
                                           FileInfo* opened) const {
  auto fd = open_entry(name, kReadFlags | link_flag(links));
  if (!fd) return std::unexpected(explain_refused_link(std::move(fd.error())));
  return read_open_file(fd->get(), limit, path_of(name), opened);
}

IoResult<UniqueFd> Directory::open_for_reading(std::string_view name, Links links,
                                               FileInfo* opened) const {
  auto fd = open_entry(name, kReadFlags | link_flag(links));
  if (!fd) return std::unexpected(explain_refused_link(std::move(fd.error())));
  if (auto size = regular_size(fd->get(), opened); !size)
    return std::unexpected(std::move(size.error()));
  return std::move(*fd);
}

IoResult<void> read_at(int fd, std::uint64_t offset, std::size_t length, std::string& into,
                       const std::filesystem::path& path) {
  if (int e = injected_fault(FsOp::Read, path)) return os_error(e);
  int failure = 0;
  into.resize_and_overwrite(length, [&](char* data, std::size_t) {
    std::size_t used = 0;
    while (used < length) {
      const ssize_t got =
          ::pread(fd, data + used, length - used, static_cast<off_t>(offset + used));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        failure = got < 0 ? errno : 0;
        break;
      }
      used += static_cast<std::size_t>(got);
    }
    return used;
  });
  if (failure != 0) return os_error(failure);
  if (into.size() != length)
    return std::unexpected(IoError::custom("the file ended before the bytes asked for"));
  return {};
}

IoResult<std::string> Directory::read_prefix(std::string_view name, std::size_t max_bytes,
                                             Links links) const {
  auto fd = open_entry(name, kReadFlags | link_flag(links));
  if (!fd) return std::unexpected(explain_refused_link(std::move(fd.error())));
  if (auto size = regular_size(fd->get()); !size) return std::unexpected(std::move(size.error()));
  if (int e = injected_fault(FsOp::Read, path_of(name))) return os_error(e);
  std::string data(std::min<std::size_t>(max_bytes, 4096), '\0');
  auto used = read_up_to(fd->get(), data, 0, max_bytes);
  if (!used) return std::unexpected(std::move(used.error()));
  data.resize(*used);
  return data;
}

IoResult<TempFile> Directory::create_temp_file(std::string_view prefix, unsigned mode) const {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = std::string(prefix) + random_alphanumeric(6);
    auto fd = open_entry(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd) return TempFile{std::move(*fd), std::move(name)};
    if (!has_errno(fd.error(), EEXIST)) return std::unexpected(std::move(fd.error()));
  }
  return os_error(EEXIST);
}

IoResult<void> Directory::write_file_atomically(std::string_view name, std::string_view bytes,
                                                unsigned mode, std::string_view temp_prefix) const {
  if (auto checked = check_entry_name(name); !checked) return checked;
  auto temp = create_temp_file(temp_prefix, mode);
  if (!temp) return std::unexpected(std::move(temp.error()));
  const std::filesystem::path target = path_of(name);
  // Held until after the rename (the descriptor stays open): the file is live.
  (void)::flock(temp->fd.get(), LOCK_EX | LOCK_NB);
  IoResult<void> done = write_all(temp->fd.get(), bytes, target);
  // Created with `mode` less the umask; the caller asked for exactly `mode`.
  if (done && mode != kOwnerOnly && ::fchmod(temp->fd.get(), mode) != 0) done = os_error(errno);
  if (done) done = sync_fd(temp->fd.get(), target);
  if (done) done = rename(temp->name, name);
  if (!done) {
    (void)remove_file(temp->name);
    return done;
  }
  temp->fd.reset();
  // The rename is the commit point; a failed directory sync cannot undo it, and
  // reporting it would describe a write that did take place as failed.
  (void)sync();
  return {};
}

IoResult<UniqueFd> Directory::open_for_writing(std::string_view name, unsigned mode) const {
  // Non-blocking: a FIFO without a reader fails (ENXIO) instead of waiting.
  auto fd = open_entry(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, mode);
  if (!fd) return std::unexpected(explain_refused_link(std::move(fd.error())));
  if (auto size = regular_size(fd->get()); !size) return std::unexpected(std::move(size.error()));
  return fd;
}

IoResult<void> Directory::write_file_synced(std::string_view name, std::string_view bytes,
                                            unsigned mode) const {
  auto fd = open_for_writing(name, mode);
  if (!fd) return std::unexpected(std::move(fd.error()));
  const std::filesystem::path path = path_of(name);
  if (auto written = write_all(fd->get(), bytes, path); !written) return written;
  return sync_fd(fd->get(), path);
}

IoResult<std::optional<UniqueFd>> Directory::lock_existing_file(std::string_view name) const {
  auto fd = open_entry(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd) return std::unexpected(explain_refused_link(std::move(fd.error())));
  if (auto size = regular_size(fd->get()); !size) return std::unexpected(std::move(size.error()));
  for (;;) {
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) == 0) return std::optional<UniqueFd>(std::move(*fd));
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<UniqueFd>();
    return os_error(errno);
  }
}

IoResult<UniqueFd> Directory::open_lock_file(std::string_view name) const {
  constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK;
  auto fd = open_entry(name, O_RDWR | kFlags, kOwnerOnly);
  // flock needs no write access: a lock file we may only read still locks.
  if (!fd && (has_errno(fd.error(), EACCES) || has_errno(fd.error(), EROFS)))
    fd = open_entry(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd) return std::unexpected(explain_refused_link(std::move(fd.error())));
  if (auto size = regular_size(fd->get()); !size) return std::unexpected(std::move(size.error()));
  return std::move(*fd);
}

}  // namespace lorewood::platform
