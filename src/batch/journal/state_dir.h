// Opening the state directory `.lorewood` and the batch directories in it,
// never through a symbolic link.
//
//   Result<BatchLocation> at = locate_batch(batch_dir);   // .../transactions/<uuid>
//   at->transactions.remove_tree(at->name);
//
// Every directory on the way below the root is opened with links refused, so
// a link planted in `.lorewood` (a cloned repository can carry one) is
// reported instead of being followed out of the root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"
#include "platform/directory.h"

namespace lorewood::journal {

inline constexpr const char* kTransactionsName = "transactions";
inline constexpr const char* kBackupsName = "backups";

// A batch directory: the transactions directory holding it, its name, and the
// batch directory itself, all open.
struct BatchLocation {
  platform::Directory transactions;
  std::string name;
  platform::Directory batch;
};

// Opens the batch directory `batch_dir` (of the form
// <root>/.lorewood/transactions/<name>). The text of a failure, to be wrapped
// by the caller in its own message.
platform::IoResult<BatchLocation> locate_batch(const std::filesystem::path& batch_dir);

// Opens (creating what is missing, mode 0777 before the umask) the
// subdirectory `name` of `parent` with links refused; `created` tells whether
// it was made now.
platform::IoResult<platform::Directory> open_or_make(const platform::Directory& parent,
                                                     const std::string& name, bool& created);

// Opens the subdirectory `name`: nullopt when nothing there can be examined
// (typically: nothing is there); a link is refused; anything else is opened
// (ENOTDIR when it is not a directory).
platform::IoResult<std::optional<platform::Directory>> open_if_present(
    const platform::Directory& parent, const std::string& name);

// sync_write of the file `name` in the open directory `dir`.
Status sync_write_at(const platform::Directory& dir, const std::string& name,
                     std::string_view bytes, unsigned mode);

// An Index error of ours (the node path rule, the manifest parser, the lock)
// with `note` added to its text; any other error unchanged.
LorewoodError with_note(const LorewoodError& error, const std::string& note);

// " (batch directory <dir>)": the note every recovery error ends with.
std::string in_batch(const std::filesystem::path& batch_dir);

}  // namespace lorewood::journal
