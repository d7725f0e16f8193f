// Directory: an open directory, and every operation on its entries made
// relative to it (openat, fstatat, renameat, unlinkat, mkdirat).
//
//   IoResult<Directory> root = Directory::open("notes");
//   IoResult<Directory> sub = root->open_subdirectory("projects");   // never through a link
//   IoResult<std::string> text = sub->read_file("a.md", kNodeFileLimit, Links::Follow);
//   sub->write_file_atomically("a.md", new_text);                     // temp, sync, rename, sync
//
// Working relative to descriptors keeps every path handed to the system one
// component long, so trees of any depth work (no PATH_MAX limit), and a name
// is resolved in the directory we hold, not through whatever a path string
// leads to by the time it is used. Names are single components: no "/", not
// empty, no NUL (refused with EINVAL).
//
// Every operation consults the fault injector (fault_injection.h) with
// `path_of(name)` before it touches the disk. Errors are the system's, except
// the refusals of file_info.h (not a regular file, a refused link, too large).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_info.h"
#include "platform/unique_fd.h"

namespace lorewood::platform {

// Size caps of whole-file reads: node files, and the small files we write
// ourselves or read as settings (journal manifests, configuration).
inline constexpr std::uint64_t kNodeFileLimit = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kSettingsFileLimit = std::uint64_t{4} << 20;
// For reads that must take a regular file whole, whatever its size.
inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX - 1;

// The owner-only permission bits of node files and journal files.
inline constexpr unsigned kOwnerOnly = 0600;

struct DirEntry {
  std::string name;
  FileKind kind = FileKind::Unknown;  // as the listing tells it; links not followed
};

// A file created exclusively under a fresh random name.
struct TempFile {
  UniqueFd fd;
  std::string name;
};

class Directory {
 public:
  // Opens the directory `path` names (a final link is followed: the caller
  // chose the path). ENOTDIR when it is not a directory.
  static IoResult<Directory> open(const std::filesystem::path& path);

  // A second handle on the same open directory.
  IoResult<Directory> duplicate() const;

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // The display path of an entry: path() joined with `name`.
  std::filesystem::path path_of(std::string_view name) const { return path_ / name; }

  // Opens the subdirectory `name`. With Links::Refuse a link is refused with
  // symbolic_link_refused; with Links::Follow it is followed.
  IoResult<Directory> open_subdirectory(std::string_view name, Links links = Links::Refuse) const;
  // Opens ".." (the display path drops its last component).
  IoResult<Directory> open_parent() const;

  // fstat of the directory itself.
  IoResult<FileInfo> info() const;
  // fstatat of an entry; Links::Refuse examines a link itself.
  IoResult<FileInfo> stat(std::string_view name, Links links) const;
  // The modification time of the entry `name` (links followed), in whole
  // seconds since the epoch (rounded down), read with statx asking for that
  // time alone; nullopt when it cannot be examined. modified_times.h reads
  // many of them.
  std::optional<long long> modified_unix(std::string_view name) const;
  // Whether an entry of any kind exists (a link itself counts). ENOENT is
  // false; other failures are errors.
  IoResult<bool> exists(std::string_view name) const;
  // Every entry but "." and "..", in the order the system lists them.
  IoResult<std::vector<DirEntry>> list() const;

  // The whole content of the regular file `name`, opened without blocking
  // (a FIFO or device never hangs the call), refused beyond `limit` bytes.
  // `opened` (may be null) receives the fstat of the opened file, taken before
  // its first byte is read: a change during the read shows in a later stat.
  IoResult<std::string> read_file(std::string_view name, std::uint64_t limit, Links links,
                                  FileInfo* opened = nullptr) const;
  // Opens the regular file `name` for reads at offsets (read_at), without
  // blocking; `opened` (may be null) receives its fstat.
  IoResult<UniqueFd> open_for_reading(std::string_view name, Links links,
                                      FileInfo* opened = nullptr) const;
  // Up to `max_bytes` from the start of the regular file `name`.
  IoResult<std::string> read_prefix(std::string_view name, std::size_t max_bytes,
                                    Links links) const;

  // Writes `bytes` to a fresh temporary file `<temp_prefix><6 alphanumerics>`
  // beside `name` with permission bits `mode` (exactly: the umask does not
  // apply), syncs it, renames it onto `name` (replacing a file or a link, never
  // writing through one) and syncs this directory. On failure the temporary
  // file is removed and `name` is untouched. The temporary file is locked
  // (flock) from just after its creation until the rename, so that a cleanup
  // of leftovers (is_abandoned_temp_file) never takes a live one.
  IoResult<void> write_file_atomically(std::string_view name, std::string_view bytes,
                                       unsigned mode = kOwnerOnly,
                                       std::string_view temp_prefix = ".tmp") const;
  // Opens the regular file `name` for writing in place: created with `mode`
  // before the umask, or truncated; never through a link; a FIFO without a
  // reader fails instead of waiting.
  IoResult<UniqueFd> open_for_writing(std::string_view name, unsigned mode) const;
  // Writes `bytes` to `name` in place (open_for_writing) and syncs it.
  IoResult<void> write_file_synced(std::string_view name, std::string_view bytes,
                                   unsigned mode) const;
  // Creates `<prefix><6 alphanumerics>` exclusively with `mode` (before the umask).
  IoResult<TempFile> create_temp_file(std::string_view prefix, unsigned mode = kOwnerOnly) const;
  // Opens (creating, owner-only) the file `name` for reading and writing,
  // never through a link: the descriptor of a lock file.
  IoResult<UniqueFd> open_lock_file(std::string_view name) const;
  // Opens the existing regular file `name` (never through a link, never
  // creating it) and takes an exclusive advisory lock (flock) on it without
  // waiting: nullopt when another open file description holds the lock.
  IoResult<std::optional<UniqueFd>> lock_existing_file(std::string_view name) const;

  // mkdirat with `mode` (before the umask); EEXIST when anything is there.
  IoResult<void> make_directory(std::string_view name, unsigned mode = 0777) const;
  // renameat within this directory.
  IoResult<void> rename(std::string_view from, std::string_view to) const;
  // unlinkat of a non-directory (a link itself, never its target).
  IoResult<void> remove_file(std::string_view name) const;
  // unlinkat of an empty directory.
  IoResult<void> remove_directory(std::string_view name) const;
  // Removes `name` and, when it is a real directory, everything in it. Links
  // are removed themselves and never followed; a tree of any depth is removed
  // with a bounded number of descriptors. Nothing there is no error.
  IoResult<void> remove_tree(std::string_view name) const;
  // fsync of the directory (makes creations, renames and removals in it durable).
  IoResult<void> sync() const;

 private:
  Directory(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  // Opens an entry with openat `flags` after checking the name and consulting
  // the injector for `op`.
  IoResult<UniqueFd> open_entry(std::string_view name, int flags, unsigned mode = 0) const;

  UniqueFd fd_;
  std::filesystem::path path_;
};

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes. A
// write that accepts zero bytes fails with "failed to write whole buffer".
// Consults the injector (Write) with `path`.
IoResult<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path);

// fsync of an open file; consults the injector (Sync) with `path`.
IoResult<void> sync_fd(int fd, const std::filesystem::path& path);

// fstat of an open file; consults the injector (Stat) with `path`.
IoResult<FileInfo> stat_open_file(int fd, const std::filesystem::path& path);

// Reads an open regular file whole, refusing more than `limit` bytes.
// Consults the injector (Read) with `path`. `opened` as in Directory::read_file.
IoResult<std::string> read_open_file(int fd, std::uint64_t limit, const std::filesystem::path& path,
                                     FileInfo* opened = nullptr);

// Exactly `length` bytes of an open file from `offset` into `into` (its old
// content replaced, its capacity reused, nothing zero-filled first); a file
// that ends before is an error. Safe to call from several threads on one
// descriptor. Consults the injector (Read) with `path`.
IoResult<void> read_at(int fd, std::uint64_t offset, std::size_t length, std::string& into,
                       const std::filesystem::path& path);

// EINVAL unless `name` is one non-empty component without "/" or NUL, and
// neither "." nor "..".
IoResult<void> check_entry_name(std::string_view name);

}  // namespace lorewood::platform
