/*
 * Opens the state directory and the batch directories under a graph root one name at a time with
 * links refused, and builds the note that recovery errors end with. locate_batch checks the shape
 * of a batch path and then opens root, .lorewood, transactions and the batch in turn. open_or_make
 * serves the writer and open_if_present serves recovery. in_batch builds the note and with_note
 * attaches it to Index errors.
 */
#include "batch/journal/state_dir.h"

#include <cerrno>

#include "error/display_path.h"
#include "security/node_path.h"

namespace lorewood::journal {

using platform::Directory;
using platform::Links;

platform::IoResult<BatchLocation> locate_batch(const std::filesystem::path& batch_dir) {
  const std::filesystem::path transactions = batch_dir.parent_path();
  const std::filesystem::path state = transactions.parent_path();
  // The shape is checked by names alone. For example, /g/.lorewood/transactions/abc gives root /g,
  // and any other shape gives EINVAL.
  if (!batch_dir.has_filename() || transactions.filename() != kTransactionsName ||
      state.filename() != kStateDirName)
    return platform::os_error(EINVAL);
  // For the relative path .lorewood/transactions/abc the root has an empty path, so the current
  // directory is opened.
  auto root = Directory::open(state.parent_path().empty() ? "." : state.parent_path());
  if (!root) return std::unexpected(std::move(root.error()));
  auto state_dir = root->open_subdirectory(kStateDirName, Links::Refuse);
  if (!state_dir) return std::unexpected(std::move(state_dir.error()));
  auto transactions_dir = state_dir->open_subdirectory(kTransactionsName, Links::Refuse);
  if (!transactions_dir) return std::unexpected(std::move(transactions_dir.error()));
  std::string name = batch_dir.filename().native();
  auto batch = transactions_dir->open_subdirectory(name, Links::Refuse);
  if (!batch) return std::unexpected(std::move(batch.error()));
  return BatchLocation{std::move(*transactions_dir), std::move(name), std::move(*batch)};
}

platform::IoResult<Directory> open_or_make(const Directory& parent, const std::string& name,
                                           bool& created) {
  created = false;
  auto made = parent.make_directory(name);
  if (made) created = true;
  // EEXIST is tolerated, so an existing entry is opened instead. Because that open refuses links,
  // a link there still fails.
  if (!made && !platform::has_errno(made.error(), EEXIST)) return std::unexpected(made.error());
  return parent.open_subdirectory(name, Links::Refuse);
}

platform::IoResult<std::optional<Directory>> open_if_present(const Directory& parent,
                                                             const std::string& name) {
  auto entry = parent.stat(name, Links::Refuse);
  // Any stat failure is treated as absence.
  if (!entry) return std::optional<Directory>();
  if (entry->kind == platform::FileKind::Symlink)
    return std::unexpected(platform::symbolic_link_refused("a directory"));
  auto dir = parent.open_subdirectory(name, Links::Refuse);
  if (!dir) return std::unexpected(std::move(dir.error()));
  return std::optional<Directory>(std::move(*dir));
}

LorewoodError with_note(const LorewoodError& error, const std::string& note) {
  constexpr std::string_view kIndexPrefix = "graph index error: ";
  const std::string message = error.message();
  // Index errors are rebuilt from their text without the prefix, so it is not doubled. For
  // example, "graph index error: x" becomes "x (batch directory D)" and then regains the prefix.
  if (error.kind() != ErrorKind::Index || !message.starts_with(kIndexPrefix)) return error;
  return LorewoodError::index(message.substr(kIndexPrefix.size()) + note);
}

std::string in_batch(const std::filesystem::path& batch_dir) {
  return " (batch directory " + display_path(batch_dir) + ")";
}

}  // namespace lorewood::journal
