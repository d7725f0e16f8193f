// GraphIndex::save_snapshot and the open from a snapshot: the maps decoded
// from the snapshot file, then brought in line with the tree as a refresh
// does, so that the index is the one a full scan would give.
#include <algorithm>
#include <utility>

#include "index/graph_index.h"
#include "index/snapshot/snapshot_format.h"
#include "index/snapshot/snapshot_store.h"
#include "platform/parallel.h"

namespace lorewood {
namespace {

// The entries of `chunks` into `entries` and `paths` (each map filled on a
// thread of its own); false when an id or a path comes twice. The decoder
// checked that every path is in the form a walk gives.
bool fill_maps(const std::vector<std::vector<std::shared_ptr<const NodeIndexEntry>>>& chunks,
               EntryMap::Map& entries, TextMap<std::string>& paths) {
  std::size_t count = 0;
  for (const auto& chunk : chunks) count += chunk.size();
  bool ids_unique = true;
  bool paths_unique = true;
  platform::run_parts(2, [&](std::size_t part) {
    if (part == 0) {
      entries.reserve(count);
      for (const auto& chunk : chunks)
        for (const std::shared_ptr<const NodeIndexEntry>& entry : chunk)
          if (!entries.emplace(entry->metadata.id, entry).second) {
            ids_unique = false;
            return;
          }
    } else {
      paths.reserve(count);
      for (const auto& chunk : chunks)
        for (const std::shared_ptr<const NodeIndexEntry>& entry : chunk)
          if (!paths.emplace(entry->relative_path.native(), entry->metadata.id).second) {
            paths_unique = false;
            return;
          }
    }
  });
  return ids_unique && paths_unique;
}

// Entries whose stamp a refresh cannot trust: their files are read again.
std::size_t count_unsettled(const EntryMap& entries) {
  return static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(), [](const auto& pair) { return !pair.second.file.settled; }));
}

// Whether an open that read `reads` files beside the snapshot should write it
// again: rewriting costs as much as encoding every entry, reading a few files
// again on each open costs little, so only once they are many.
bool worth_rewriting(std::size_t reads, std::size_t entries) {
  constexpr std::size_t kFewReads = 100;
  return reads > std::max(kFewReads, entries / 100);
}

}  // namespace

Status GraphIndex::save_snapshot() const {
  const Maps& maps = *maps_;
  snapshot::SnapshotParts parts;
  parts.entries.reserve(maps.entries.size());
  for (const auto& [id, entry] : maps.entries) parts.entries.push_back(entry.get());
  parts.problems = &maps.problems;
  parts.attachments.reserve(maps.attachments.size());
  for (const auto& [path, folded] : maps.attachments) parts.attachments.push_back(path);
  return snapshot::write_snapshot_file(root_path_, snapshot::encode_snapshot(parts, options_));
}

bool GraphIndex::load_snapshot(const snapshot::SnapshotFile& file) {
  std::optional<snapshot::SnapshotContents> contents =
      snapshot::decode_snapshot(file.size(), file.reader(), options_);
  // Problems come only with on_invalid "skip", attachments only with obsidian links.
  if (!contents || (options_.on_invalid == InvalidFiles::Fail && !contents->problems.empty()) ||
      (options_.links != LinkStyle::Obsidian && !contents->attachments.empty()))
    return false;
  Maps& own = own_maps();
  if (!fill_maps(contents->chunks, own.entries, own.paths)) {
    maps_ = CopyOnWrite<Maps>();
    return false;
  }
  own.problems = std::move(contents->problems);
  set_attachments(contents->attachments);
  own.derived.rebuild(entries());
  return true;
}

bool GraphIndex::open_from_snapshot() {
  std::optional<snapshot::SnapshotFile> file = snapshot::SnapshotFile::open(root_path_);
  if (!file) return false;
  // The snapshot is loaded while the tree is walked and stat-ed: neither
  // needs the other until the comparison.
  bool loaded = false;
  Result<TreeSurvey> survey;
  platform::run_parts(2, [&](std::size_t part) {
    if (part == 0)
      loaded = load_snapshot(*file);
    else
      survey = survey_tree({.remove_stale_temp_files = true, .stat_files = true});
  });
  if (!loaded) return false;
  if (!survey) {
    maps_ = CopyOnWrite<Maps>();
    return false;
  }
  const std::size_t unsettled = count_unsettled(entries());
  RefreshReport report = refresh_surveyed(*survey);
  // A file a strict open cannot take in fails the open: the scan says which.
  if (options_.on_invalid == InvalidFiles::Fail && !report.failed.empty()) {
    maps_ = CopyOnWrite<Maps>();
    return false;
  }
  const std::size_t reads = unsettled + report.added.size() + report.changed.size() +
                            report.removed.size() + report.failed.size();
  if (worth_rewriting(reads, size())) (void)save_snapshot();
  return true;
}

}  // namespace lorewood
