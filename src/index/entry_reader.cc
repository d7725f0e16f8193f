/*
 * Turns one file of a walked tree into an index entry: the directory cursor opens the file's
 * directory, the file is read with its stat taken, then it is parsed, built into an entry and
 * stamped.
 */
#include "index/entry_reader.h"

#include "index/scan_policy.h"

namespace lorewood {

Result<NodeIndexEntry> EntryReader::operator()(std::size_t k) {
  const NodeFile& file = tree_.files[k];
  std::filesystem::path relative = tree_.relative_path(file);
  const std::filesystem::path full = root_path_ / relative;
  auto dir = cursor_.at(file.dir);
  if (!dir) return fail(LorewoodError::node_read(full, std::move(dir.error())));
  platform::FileInfo opened;
  auto text =
      (*dir)->read_file(file.name, platform::kNodeFileLimit, platform::Links::Follow, &opened);
  if (!text) return fail(LorewoodError::node_read(full, std::move(text.error())));
  LW_ASSIGN_OR_RETURN(Node node, parse_node_file(*text, full, std::move(relative), options_));
  NodeIndexEntry entry = make_index_entry(std::move(node.metadata), std::move(node.relative_path),
                                          std::move(node.body), options_, node.derived);
  // The stamp uses the stat taken when the file was opened for this read, so it describes the
  // bytes just parsed rather than a later state of the file.
  entry.file = FileStamp::of(opened, started_ns_);
  return entry;
}

}  // namespace lorewood
