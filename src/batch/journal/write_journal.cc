// Preparing and finishing a batch on disk.
//
// Preparation order: state directories (created when missing, never through a
// link), batch directory, lock, backups (each synced), backups directory
// synced, ancestors synced, manifest written to a temporary name, synced,
// renamed into place, batch directory synced. The final directory sync makes
// the batch prepared; before it, recovery finds no manifest and discards the
// directory.
#include "batch/journal.h"
#include "batch/journal/state_dir.h"
#include "error/display_path.h"
#include "platform/checksum.h"
#include "platform/directory.h"
#include "platform/random.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

using platform::Directory;

constexpr unsigned kOwnerOnly = platform::kOwnerOnly;

LorewoodError create_failure(const IoError& io) {
  return LorewoodError::index("failed to create batch journal: " + io.description);
}

LorewoodError sync_failure(const std::filesystem::path& path, const IoError& io) {
  return LorewoodError::index("failed to sync " + display_path(path) + ": " + io.description);
}

Status sync_dir(const Directory& dir) {
  if (auto synced = dir.sync(); !synced) return fail(sync_failure(dir.path(), synced.error()));
  return {};
}

// The directories of a new batch, and which ancestors it created.
struct BatchDirs {
  Directory root;
  Directory state;
  Directory transactions;
  Directory batch;
  Directory backups;
  bool fresh_state = false;
  bool fresh_transactions = false;
};

Result<BatchDirs> make_batch_dirs(const std::filesystem::path& root) {
  auto root_dir = Directory::open(root);
  if (!root_dir) return fail(create_failure(root_dir.error()));
  bool fresh_state = false, fresh_transactions = false, fresh = false;
  auto state = journal::open_or_make(*root_dir, kStateDirName, fresh_state);
  if (!state) return fail(create_failure(state.error()));
  auto transactions = journal::open_or_make(*state, journal::kTransactionsName, fresh_transactions);
  if (!transactions) return fail(create_failure(transactions.error()));
  auto batch = journal::open_or_make(*transactions, platform::uuid_v4(), fresh);
  if (!batch) return fail(create_failure(batch.error()));
  auto backups = journal::open_or_make(*batch, journal::kBackupsName, fresh);
  if (!backups) return fail(create_failure(backups.error()));
  return BatchDirs{std::move(*root_dir), std::move(*state),   std::move(*transactions),
                   std::move(*batch),    std::move(*backups), fresh_state,
                   fresh_transactions};
}

// Writes one backup per node in ascending id order and returns the journal
// that lists them, with the paths of the created nodes merged in id order.
Result<BatchJournal> write_backups(const Directory& backups,
                                   const std::map<std::string, Node>& touched,
                                   const std::vector<CreatedNode>& created) {
  std::map<std::string, JournalSnapshot> by_id;
  std::size_t counter = 0;
  for (const auto& [id, node] : touched) {
    LW_RETURN_IF_ERROR(validate_relative_node_path(node.relative_path));
    std::filesystem::path backup = backup_name(counter++);
    LW_ASSIGN_OR_RETURN(std::string text, node.to_markdown());
    LW_RETURN_IF_ERROR(journal::sync_write_at(backups, backup.filename(), text, kOwnerOnly));
    by_id[id] = {node.relative_path, std::move(backup), text.size(), platform::crc32(text), {}};
  }
  for (const CreatedNode& node : created) {
    LW_RETURN_IF_ERROR(validate_relative_node_path(node.relative_path));
    by_id[node.id] = {node.relative_path, {}, {}, {}, node.id};
  }
  BatchJournal journal{kJournalVersion, {}};
  journal.snapshots.reserve(by_id.size());
  for (auto& [id, snapshot] : by_id) journal.snapshots.push_back(std::move(snapshot));
  return journal;
}

// Writes the manifest under a temporary name and renames it into place, so the
// batch directory never holds a partial manifest.
Status write_manifest(const Directory& batch, std::string_view text) {
  const std::filesystem::path target = batch.path_of(kManifestName);
  auto temp = batch.create_temp_file(".manifest.tmp", kOwnerOnly);
  if (!temp)
    return fail(LorewoodError::index("failed to create " + display_path(target) + ": " +
                                     temp.error().description));
  platform::IoResult<void> done = platform::write_all(temp->fd.get(), text, target);
  if (done) done = platform::sync_fd(temp->fd.get(), target);
  temp->fd.reset();
  if (done) done = batch.rename(temp->name, kManifestName);
  if (!done) {
    (void)batch.remove_file(temp->name);
    return fail(sync_failure(target, done.error()));
  }
  return sync_dir(batch);
}

}  // namespace

Result<PreparedBatch> write_batch_journal(const std::filesystem::path& root,
                                          const std::map<std::string, Node>& touched,
                                          const std::vector<CreatedNode>& created) {
  LW_ASSIGN_OR_RETURN(BatchDirs dirs, make_batch_dirs(root));
  // The path as the caller's root spells it: finish and restore find it again.
  PreparedBatch batch{transactions_dir(root) / dirs.batch.path().filename(), BatchLock()};
  LW_ASSIGN_OR_RETURN(batch.lock, BatchLock::acquire(dirs.batch));

  LW_ASSIGN_OR_RETURN(BatchJournal journal, write_backups(dirs.backups, touched, created));
  // The backups, and the path down to the batch directory, must be durable
  // before the manifest that points at them.
  LW_RETURN_IF_ERROR(sync_dir(dirs.backups));
  LW_RETURN_IF_ERROR(sync_dir(dirs.transactions));
  if (dirs.fresh_transactions) LW_RETURN_IF_ERROR(sync_dir(dirs.state));
  if (dirs.fresh_state) LW_RETURN_IF_ERROR(sync_dir(dirs.root));

  LW_ASSIGN_OR_RETURN(std::string manifest, render_batch_journal(journal));
  LW_RETURN_IF_ERROR(write_manifest(dirs.batch, manifest));
  return batch;
}

Status finish_batch(const std::filesystem::path& batch_dir) {
  auto failure = [](const IoError& io) {
    return fail(
        LorewoodError::index("failed to remove completed batch journal: " + io.description));
  };
  auto at = journal::locate_batch(batch_dir);
  if (!at) return failure(at.error());
  auto present = at->batch.exists(kManifestName);
  if (!present) return failure(present.error());
  if (*present) {
    if (auto removed = at->batch.remove_file(kManifestName); !removed)
      return failure(removed.error());
  }
  if (auto synced = at->batch.sync(); !synced) return failure(synced.error());
  if (auto removed = at->transactions.remove_tree(at->name); !removed)
    return failure(removed.error());
  return {};
}

}  // namespace lorewood
