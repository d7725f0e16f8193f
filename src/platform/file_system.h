// The one seam through which the core touches the file system.
//
//   IoResult<std::string> text = platform::read_file(config_path, kSettingsFileLimit);
//   IoResult<Directory> root = Directory::open(root_path);            // directory.h
//   open_parent_under(*root, "notes/a.md", MissingDirs::Create);      // contained_path.h
//
// Every read, durable write, sync, rename, listing and removal of node files,
// journal files, the configuration and content files goes through this
// header, directory.h (operations relative to an open directory, used for
// everything under a graph root) and contained_path.h (root-relative paths
// that never leave the root). Every read opens without blocking, accepts only
// regular files and stops at a size cap. Tests substitute failures at any
// step with `set_fault_injector` (fault_injection.h).
//
// The functions here take whole path strings: they serve files outside any
// graph root (the configuration, content files) and callers that hold a path.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"
#include "platform/directory.h"
#include "platform/fault_injection.h"
#include "platform/file_info.h"
#include "platform/unique_fd.h"

namespace lorewood::platform {

namespace fs = std::filesystem;

// Reads the whole regular file `path` names (following links), without
// blocking, refusing more than `limit` bytes.
IoResult<std::string> read_file(const fs::path& path, std::uint64_t limit = kNodeFileLimit);

// Up to `max_bytes` from the start of the regular file; fewer only at end of file.
IoResult<std::string> read_prefix(const fs::path& path, std::size_t max_bytes);

// fsync of a directory, so that a rename or creation inside it is durable.
IoResult<void> sync_directory(const fs::path& dir);

// rename(2) of `from` onto `to`.
IoResult<void> rename_file(const fs::path& from, const fs::path& to);

// Writes `bytes` to a fresh temporary file beside `target` with permission
// bits `mode`, syncs it, renames it onto `target` and syncs the directory
// (Directory::write_file_atomically). On failure the temporary file is removed
// and `target` is untouched.
IoResult<void> write_file_atomically(const fs::path& target, std::string_view bytes,
                                     std::string_view temp_prefix = ".tmp",
                                     unsigned mode = kOwnerOnly);

// unlink(2).
IoResult<void> remove_file(const fs::path& path);

// Removal of `path` and, when it is a real directory, everything under it;
// links are removed, never followed. No error if nothing is there.
IoResult<void> remove_tree(const fs::path& path);

// mkdir -p with the given mode (before umask).
IoResult<void> create_directories(const fs::path& path, unsigned mode = 0777);

// True when something (any kind of entry, not following a final link) exists.
bool entry_exists(const fs::path& path);

// Modification time in whole seconds since the epoch, or nullopt when the file
// cannot be examined.
std::optional<long long> modified_unix(const fs::path& path);

// Like modified_unix, for `path` resolved against the open directory `dir_fd`
// (an absolute `path` ignores it). Spares building a joined path per file when
// many files under one directory are examined.
std::optional<long long> modified_unix_at(int dir_fd, const fs::path& path);

// The canonical absolute form of an existing path (every symbolic link resolved).
IoResult<fs::path> canonical_path(const fs::path& path);

// Size in bytes of the file `path` names (following links).
IoResult<std::uint64_t> file_size(const fs::path& path);

// Opens a directory (read-only) to serve as the base of *_at calls.
IoResult<UniqueFd> open_directory(const fs::path& path);

// Opens `path` write-only, creating it with `mode` (before umask) or truncating
// it; never through a final link, never blocking on a FIFO.
IoResult<UniqueFd> open_for_writing(const fs::path& path, unsigned mode);

// Takes an exclusive advisory lock (flock) on `fd` without waiting: false when
// another open file description holds it.
IoResult<bool> try_lock(int fd);

// Opens `path` (creating it with mode 0600 when absent; never through a link)
// and takes an exclusive advisory lock without waiting. Returns the descriptor
// holding the lock, or nullopt when another open file description holds it.
IoResult<std::optional<UniqueFd>> try_lock_exclusive(const fs::path& path);

}  // namespace lorewood::platform
