// The batch journal: durable backups of every node a memory batch touches, so
// that a crash mid-batch is rolled back by the next open.
//
//   Result<PreparedBatch> batch = write_batch_journal(root, touched, created);
//   ... apply the operations ...
//   finish_batch(batch->dir);                 // or restore_journal(root, batch->dir)
//
// Layout under the graph root:
//   .lorewood/transactions/<uuid>/lock               held (flock) while applying
//   .lorewood/transactions/<uuid>/backups/NNNN.md   pre-batch file texts (0600)
//   .lorewood/transactions/<uuid>/manifest.toml      written last, atomically (0600)
//
// A batch directory holds either no manifest (unprepared: discarded at open,
// no node file was changed) or a complete one (prepared: every listed node is
// put back from its backup at open, and every node the batch created is
// removed). Version 2 manifests record each backup's length and CRC-32, and
// the paths that held no node before the batch; version 1 ones (backups only)
// still recover.
//
// The state directory and everything in it are used only as real directories
// and files: a symbolic link anywhere in `.lorewood` is refused (never
// followed, never removed through), and every recovery error names the batch
// directory it concerns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_lock.h"
#include "error/lorewood_error.h"
#include "node/node.h"

namespace lorewood {

// The manifest version written by write_batch_journal.
inline constexpr std::uint8_t kJournalVersion = 2;

struct JournalSnapshot {
  std::filesystem::path relative_path;
  // The backup file relative to the batch directory; empty when the path held
  // no node before the batch (`created_id` is then set).
  std::filesystem::path backup;
  // Version 2: the backup's length in bytes and its CRC-32.
  std::optional<std::uint64_t> length;
  std::optional<std::uint32_t> crc32;
  // Version 2: the id of the node the batch creates at `relative_path`, where
  // nothing was before; a rollback removes that node's file.
  std::optional<std::string> created_id;

  bool operator==(const JournalSnapshot&) const = default;
};

struct BatchJournal {
  std::uint8_t version = 1;
  std::vector<JournalSnapshot> snapshots;

  bool operator==(const BatchJournal&) const = default;
};

// A node a batch creates: its id and the path its file will take.
struct CreatedNode {
  std::string id;
  std::filesystem::path relative_path;
};

// Name of the manifest inside a batch directory.
inline constexpr const char* kManifestName = "manifest.toml";

// root / .lorewood / transactions: the parent of all batch directories.
std::filesystem::path transactions_dir(const std::filesystem::path& root);

// The backup path of the `counter`-th node, relative to the batch directory:
// "backups/" + counter zero-padded to at least four digits + ".md".
std::filesystem::path backup_name(std::size_t counter);

// Writes a whole file in place and fsyncs it (no temporary file, no rename,
// never through a link, never blocking on a FIFO); a new file gets `mode`
// before the umask. Index errors "failed to create {}: {}" (opening) and
// "failed to sync {}: {}" (writing or syncing).
Status sync_write(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0666);

// The manifest text. Version 1: `version = 1`, then one [[snapshots]] table
// per entry (relative_path before backup), or `snapshots = []`. Version 2 adds
// `length` and `crc32` after each backup, and writes an entry without backup
// as relative_path and `created_id`. Index "failed to serialize batch journal:
// {}" for a path or id that is not valid UTF-8.
Result<std::string> render_batch_journal(const BatchJournal& journal);

// Reads a manifest: `version` (0..255) and `snapshots` required; in every
// snapshot `relative_path`, and `backup` (version 2: with `length` and `crc32`,
// or instead `created_id`); unknown keys ignored. Index "failed to parse batch
// journal: {}". The version is not checked against the known ones here.
Result<BatchJournal> parse_batch_journal(std::string_view text);

// A prepared batch: its directory (manifest durable) and the held lock that
// marks it live until the batch is finished or rolled back.
struct PreparedBatch {
  std::filesystem::path dir;
  BatchLock lock;
};

// Prepares a batch: creates a fresh batch directory, locks it, writes one
// owner-only backup per touched node (ascending id order), then the version 2
// manifest atomically, listing the backups and the paths of `created` nodes
// (which must hold nothing now) in ascending id order. On failure no node
// file has changed and the directory, without a manifest unless the last
// directory sync failed, is left for recovery.
Result<PreparedBatch> write_batch_journal(const std::filesystem::path& root,
                                          const std::map<std::string, Node>& touched,
                                          const std::vector<CreatedNode>& created = {});

// Ends a completed batch: removes the manifest, syncs the batch directory, then
// removes the directory. Index "failed to remove completed batch journal: {}".
// A crash at any point keeps the batch applied.
Status finish_batch(const std::filesystem::path& batch_dir);

// Puts every node listed in the manifest back from its backup (checking its
// length and checksum in version 2) and removes the nodes the batch created,
// then removes the batch directory. On a failure the snapshots before it stay
// restored and the directory stays.
Status restore_journal(const std::filesystem::path& root, const std::filesystem::path& batch_dir);

// Resolves every batch directory under root/.lorewood/transactions, in listing
// order: unprepared ones are removed, prepared ones restored, live ones (lock
// held elsewhere) left alone. Returns how many journals were restored.
Result<std::uint64_t> recover_incomplete_batches(const std::filesystem::path& root);

}  // namespace lorewood
