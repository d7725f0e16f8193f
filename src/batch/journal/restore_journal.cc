// Rolling a batch back from its journal: every backup written back, every node
// the batch created removed, then the batch directory removed. Backups are
// read from the batch directory with links refused; node files are written
// without leaving the root. Every error ends with the batch directory it
// concerns.
#include <cerrno>

#include "batch/journal.h"
#include "batch/journal/state_dir.h"
#include "error/display_path.h"
#include "platform/checksum.h"
#include "platform/contained_path.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

namespace fs = std::filesystem;
using platform::Directory;
using platform::Links;

// This prefix is stripped from an Index error's message before the text is wrapped in a new error,
// so the prefix does not appear twice.
constexpr std::string_view kIndexPrefix = "graph index error: ";

// Everything restore needs to know about the batch being restored.
struct Restore {
  // These members are references to locals of restore_journal, so a Restore must not outlive that
  // call.
  const fs::path& root_path;
  const Directory& root;
  const Directory& batch;
  std::string note;  // " (batch directory ...)"
};

// Links are refused on the last name, the size is capped at limit, and invalid UTF-8 is rejected.
// read_backup is the caller.
Result<std::string> read_text(const Directory& dir, const std::string& name, std::uint64_t limit) {
  auto text = dir.read_file(name, limit, Links::Refuse);
  if (!text) return fail(LorewoodError::index(text.error().description));
  if (!is_valid_utf8(*text))
    return fail(LorewoodError::index("stream did not contain valid UTF-8"));
  return std::move(*text);
}

Result<BatchJournal> read_manifest(const Restore& r) {
  auto text = r.batch.read_file(kManifestName, platform::kSettingsFileLimit, Links::Refuse);
  // problem is non-empty whenever the read failed, so the dereference on the parse line runs only
  // on a successful read.
  std::string problem = text ? "" : text.error().description;
  if (text && !is_valid_utf8(*text)) problem = "stream did not contain valid UTF-8";
  if (!problem.empty())
    return fail(LorewoodError::index("failed to read batch journal " +
                                     display_path(r.batch.path_of(kManifestName)) + ": " +
                                     problem));
  auto journal = parse_batch_journal(*text);
  if (!journal) return fail(journal::with_note(journal.error(), r.note));
  // parse_batch_journal accepts versions 0 to 255, so the version is checked here. For example,
  // version 3 gives "unsupported batch journal version 3 (batch directory ...)".
  if (journal->version != 1 && journal->version != 2)
    return fail(LorewoodError::index("unsupported batch journal version " +
                                     std::to_string(journal->version) + r.note));
  return std::move(*journal);
}

// The node path rule, and no NUL (which the system would take as the end of
// the path).
Status check_path(const fs::path& path, const Restore& r) {
  // The NUL check runs before validate_relative_node_path, so such a path is rejected before any
  // further use.
  if (path.native().find('\0') != std::string::npos) {
    return fail(LorewoodError::index("batch journal path " + display_path(path) +
                                     " holds a NUL character" + r.note));
  }
  if (auto valid = validate_relative_node_path(path); !valid)
    return fail(journal::with_note(valid.error(), r.note));
  return {};
}

Result<std::string> read_backup(const Restore& r, const JournalSnapshot& snapshot) {
  // substr(2) drops the leading " (" of the note. For example, the note " (batch directory
  // /g/.lorewood/transactions/u)" gives " (backup backups/0000.md, batch directory
  // /g/.lorewood/transactions/u)".
  const std::string where = " (backup " + display_path(snapshot.backup) + ", " + r.note.substr(2);
  auto failure = [&](const std::string& text) {
    return fail(LorewoodError::index("failed to read batch backup: " + text + where));
  };
  auto names = platform::path_components(snapshot.backup);
  if (!names || names->empty()) return failure("not a backup path");
  // A duplicate handle is walked so that r.batch stays on the batch directory. Each component
  // except the last is opened with links refused, and the loop stops at the first failure.
  auto dir = r.batch.duplicate();
  for (std::size_t k = 0; dir && k + 1 < names->size(); ++k)
    dir = dir->open_subdirectory((*names)[k], Links::Refuse);
  if (!dir) return failure(dir.error().description);
  auto text = read_text(*dir, names->back(), platform::kNodeFileLimit);
  if (!text) return failure(text.error().message().substr(kIndexPrefix.size()));
  // The length and checksum are checked only when recorded, which means only for version 2. The
  // cheaper length check comes first; a recorded 120 against 118 read gives "it holds 118 bytes,
  // the journal recorded 120".
  if (snapshot.length && text->size() != *snapshot.length) {
    return failure("it holds " + std::to_string(text->size()) + " bytes, the journal recorded " +
                   std::to_string(*snapshot.length));
  }
  if (snapshot.crc32 && platform::crc32(*text) != *snapshot.crc32)
    return failure("its content does not match the checksum the journal recorded");
  return std::move(*text);
}

// The backup is parsed and then serialized again rather than copied byte for byte. Missing parent
// directories are created under the root, and the file is replaced atomically.
Status write_node(const Restore& r, const fs::path& relative, const ParsedNode& node) {
  const fs::path target = r.root_path / relative;
  auto text = serialize_markdown_node(node.metadata, node.body);
  if (!text) return fail(LorewoodError::node_parse(relative, text.error() + r.note));
  auto at = platform::open_parent_under(r.root, relative, platform::MissingDirs::Create);
  platform::IoResult<void> written =
      at ? at->dir.write_file_atomically(at->name, *text) : std::unexpected(at.error());
  if (!written)
    return fail(
        LorewoodError::node_write(target, IoError::custom(written.error().description + r.note)));
  return {};
}

Status restore_backup(const Restore& r, const JournalSnapshot& snapshot) {
  // The backup path goes through the same NUL and node path checks as the node path before it is
  // read.
  LW_RETURN_IF_ERROR(check_path(snapshot.backup, r));
  LW_ASSIGN_OR_RETURN(std::string text, read_backup(r, snapshot));
  auto parsed = parse_markdown_node(text, snapshot.relative_path);
  if (!parsed)
    return fail(LorewoodError::node_parse(snapshot.relative_path, parsed.error() + r.note));
  return write_node(r, snapshot.relative_path, *parsed);
}

// Removes the file of a node the batch created, when it is still that node: a
// file someone else put there, or one that cannot be read, is left alone.
Status remove_created(const Restore& r, const JournalSnapshot& snapshot) {
  // Only a link leading out of the root is an error here. Any other failure to reach the parent
  // means there is no file to remove.
  const fs::path target = r.root_path / snapshot.relative_path;
  auto failure = [&](const IoError& io) {
    return fail(LorewoodError::node_delete(target, IoError::custom(io.description + r.note)));
  };
  auto at =
      platform::open_parent_under(r.root, snapshot.relative_path, platform::MissingDirs::Fail);
  if (!at && platform::is_link_out_of_root(at.error())) return failure(at.error());
  if (!at) return {};  // no directory, so no file
  auto text = at->dir.read_file(at->name, platform::kNodeFileLimit, Links::Refuse);
  // A file that cannot be read or parsed, or that holds another id, is left alone, and the
  // snapshot counts as done.
  if (!text) return {};
  auto node = Node::from_text(*text, target, snapshot.relative_path);
  if (!node || node->metadata.id != *snapshot.created_id) return {};
  if (auto removed = at->dir.remove_file(at->name); !removed) return failure(removed.error());
  return {};
}

Status restore_snapshot(const Restore& r, const JournalSnapshot& snapshot) {
  // The node path is checked first for both kinds of snapshot. A set created_id selects removal;
  // otherwise the backup is restored.
  LW_RETURN_IF_ERROR(check_path(snapshot.relative_path, r));
  if (snapshot.created_id) return remove_created(r, snapshot);
  return restore_backup(r, snapshot);
}

}  // namespace

// The batch directory is reached through locate_batch with links refused, and the root is opened
// on its own. Snapshots run in manifest order and the first failure stops the run. A later
// recovery replays the same journal: backups are written again, and created files that are already
// gone are skipped.
Status restore_journal(const fs::path& root, const fs::path& batch_dir) {
  const std::string note = journal::in_batch(batch_dir);
  auto at = journal::locate_batch(batch_dir);
  if (!at) {
    return fail(LorewoodError::index("failed to read batch journal " +
                                     display_path(batch_dir / kManifestName) + ": " +
                                     at.error().description));
  }
  auto root_dir = Directory::open(root);
  if (!root_dir)
    return fail(
        LorewoodError::node_write(root, IoError::custom(root_dir.error().description + note)));
  const Restore r{root, *root_dir, at->batch, note};
  LW_ASSIGN_OR_RETURN(BatchJournal journal, read_manifest(r));
  for (const JournalSnapshot& snapshot : journal.snapshots)
    LW_RETURN_IF_ERROR(restore_snapshot(r, snapshot));
  // The directory is removed only after every snapshot has succeeded. It is removed by name under
  // the transactions directory that was already opened.
  if (auto removed = at->transactions.remove_tree(at->name); !removed) {
    return fail(LorewoodError::index(
        "failed to clear recovered batch journal: " + removed.error().description + note));
  }
  return {};
}

}  // namespace lorewood
