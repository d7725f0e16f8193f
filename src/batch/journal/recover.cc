// Recovery at open: every batch directory is either unprepared (no manifest:
// removed), interrupted (manifest: restored), or live (its lock is held by a
// running batch: left alone). The state directory and the batch directories
// are used only as real directories: a link is refused with an error naming
// it, never followed, and no tree is removed through one.
#include <cerrno>

#include "batch/journal.h"
#include "batch/journal/state_dir.h"
#include "error/display_path.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

namespace fs = std::filesystem;
using platform::Directory;
using platform::FileKind;
using platform::Links;

LorewoodError inspect_failure(const fs::path& path, const IoError& io) {
  return LorewoodError::index("failed to inspect batch journals: " + display_path(path) + ": " +
                              io.description);
}

// root/.lorewood/transactions, or nullopt when there is none. A link on the
// way is refused; a `.lorewood` that is not a directory holds no journal.
Result<std::optional<Directory>> open_transactions(const Directory& root) {
  auto state = root.stat(kStateDirName, Links::Refuse);
  if (!state || state->kind == FileKind::Regular) return std::optional<Directory>();
  auto state_dir = journal::open_if_present(root, kStateDirName);
  if (!state_dir) return fail(inspect_failure(root.path_of(kStateDirName), state_dir.error()));
  if (!*state_dir) return std::optional<Directory>();
  auto transactions = journal::open_if_present(**state_dir, journal::kTransactionsName);
  if (!transactions) {
    const fs::path path = (*state_dir)->path_of(journal::kTransactionsName);
    if (platform::has_errno(transactions.error(), ENOTDIR))
      return fail(LorewoodError::index("failed to inspect batch journals: " +
                                       transactions.error().description));
    return fail(inspect_failure(path, transactions.error()));
  }
  return std::move(*transactions);
}

// Resolves one batch directory; true when a journal was restored. The lock is
// held while the directory is resolved.
Result<bool> recover_batch(const fs::path& root, const Directory& transactions,
                           const std::string& name) {
  const fs::path batch_dir = transactions.path_of(name);
  const std::string note = journal::in_batch(batch_dir);
  auto batch = transactions.open_subdirectory(name, Links::Refuse);
  if (!batch)
    return fail(
        LorewoodError::index("failed to read batch journal: " + batch.error().description + note));
  auto lock = BatchLock::take_for_recovery(*batch);
  if (!lock) return fail(journal::with_note(lock.error(), note));
  if (!*lock) return false;
  auto manifest = batch->stat(kManifestName, Links::Refuse);
  if (!manifest) {
    if (auto removed = transactions.remove_tree(name); !removed)
      return fail(LorewoodError::index(
          "failed to remove unprepared batch journal: " + removed.error().description + note));
    return false;
  }
  LW_RETURN_IF_ERROR(restore_journal(root, transactions_dir(root) / name));
  return true;
}

}  // namespace

Result<std::uint64_t> recover_incomplete_batches(const fs::path& root) {
  auto root_dir = Directory::open(root);
  if (!root_dir) return fail(inspect_failure(root, root_dir.error()));
  LW_ASSIGN_OR_RETURN(std::optional<Directory> transactions, open_transactions(*root_dir));
  if (!transactions) return 0;
  auto entries = transactions->list();
  if (!entries)
    return fail(
        LorewoodError::index("failed to inspect batch journals: " + entries.error().description));
  std::uint64_t restored = 0;
  for (const platform::DirEntry& entry : *entries) {
    FileKind kind = entry.kind;
    if (kind == FileKind::Unknown) {
      auto info = transactions->stat(entry.name, Links::Refuse);
      if (!info)
        return fail(
            LorewoodError::index("failed to read batch journal: " + info.error().description));
      kind = info->kind;
    }
    // A link is never a batch we made: it is removed, its target left alone.
    if (kind == FileKind::Symlink) {
      auto target = transactions->stat(entry.name, Links::Follow);
      if (target && target->kind == FileKind::Directory)
        (void)transactions->remove_file(entry.name);
      continue;
    }
    if (kind != FileKind::Directory) continue;
    LW_ASSIGN_OR_RETURN(bool was_restored, recover_batch(root, *transactions, entry.name));
    if (was_restored) ++restored;
  }
  return restored;
}

}  // namespace lorewood
