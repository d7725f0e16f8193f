/*
 * Builds index entries from parsed nodes and keeps the index maps consistent as entries come and
 * go. Every change goes through own_maps, which copies the maps first when another index copy
 * shares them and gives them a new version. Insertion and removal change the entries, the path map
 * and the derived structures together; a replacement swaps the entry and tells the derived
 * structures. Lookups read the shared maps without copying.
 */
#include "index/graph_index.h"

#include <algorithm>
#include <atomic>

#include "batch/journal.h"
#include "error/display_path.h"
#include "platform/directory.h"
#include "query/search_fields.h"
#include "query/summary.h"
#include "security/node_path.h"
#include "text/stemmer.h"
#include "wikilink/link_fold.h"
#include "wikilink/vault_links.h"
#include "wikilink/wikilink.h"

namespace lorewood {

NodeIndexEntry make_index_entry(NodeMetadata metadata, std::filesystem::path relative_path,
                                std::string body, const IndexOptions& options,
                                std::uint8_t derived) {
  NodeIndexEntry entry;
  entry.metadata = std::move(metadata);
  if (options.links == LinkStyle::Obsidian) {
    entry.link_targets = distinct_link_targets(note_links(entry.metadata, body));
    entry.folded_path = fold_link_text(relative_path_key(relative_path));
  } else {
    entry.wikilinks = TextList::of(extract_wikilink_targets(body));
  }
  entry.search = make_search_fields(entry.metadata);
  entry.relative_path = std::move(relative_path);
  // The body is moved into its shared block only after the link extraction above has read it;
  // summarize_body then reads it through the pointer.
  entry.body = std::make_shared<const std::string>(std::move(body));
  entry.summarize_body();
  entry.derived = derived;
  return entry;
}

void NodeIndexEntry::summarize_body() {
  // When BodyRuns::find can express the summary as runs of the body, no copy is kept; otherwise
  // the summary text gets a block of its own, which summary() reads instead.
  std::string summary = summarize_text(*body);
  std::optional<BodyRuns> runs = BodyRuns::find(*body, summary);
  summary_runs = runs.value_or(BodyRuns());
  own_summary = runs ? nullptr : std::make_shared<const std::string>(std::move(summary));
}

Result<GraphIndex> GraphIndex::open(const std::filesystem::path& root,
                                    const IndexOptions& options) {
  // Every check fails before an index is built; batches are recovered before the snapshot or the
  // scan reads the tree.
  if (!platform::Directory::open(root)) {
    return fail(LorewoodError::index("graph root " + display_path(root) +
                                     " does not exist or is not a directory"));
  }
  if (auto valid = validate_index_options(options); !valid)
    return fail(LorewoodError::index("invalid index options: " + valid.error()));
  if (!is_known_language(options.language))
    return fail(LorewoodError::index("unknown language `" + options.language + "`"));
  LW_RETURN_IF_ERROR(recover_incomplete_batches(root));
  GraphIndex index(root, options);
  // A snapshot that opens returns at once; when it cannot be used open_from_snapshot leaves the
  // maps empty, so the scan below starts from nothing.
  if (options.snapshot && index.open_from_snapshot()) return index;
  LW_RETURN_IF_ERROR(index.scan(/*remove_stale_temp_files=*/true));
  // A snapshot that cannot be written (a read-only root) only costs the next
  // open a scan.
  if (options.snapshot) (void)index.save_snapshot();
  return index;
}

std::uint64_t GraphIndex::next_maps_version() {
  // One counter for the whole process, shared by every index, so versions do not repeat across
  // indexes or copies; the first one given is 1. Only uniqueness is needed, which relaxed order
  // keeps.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

GraphIndex::Maps& GraphIndex::own_maps() {
  // mutate copies the maps when another copy shares them; the new version marks the content as
  // changed even before the caller changes it.
  Maps& own = maps_.mutate();
  own.version = next_maps_version();
  return own;
}

Status GraphIndex::insert_entry(NodeMetadata metadata, std::filesystem::path relative_path,
                                std::string body, std::uint8_t derived) {
  // Conflicts are checked before the (comparatively costly) entry is built.
  const Maps& maps = *maps_;
  if (auto existing = maps.entries.find(metadata.id); existing != maps.entries.end())
    return fail(
        LorewoodError::duplicate_id(metadata.id, existing->second->relative_path, relative_path));
  if (auto held = maps.paths.find(relative_path_key(relative_path)); held != maps.paths.end()) {
    return fail(LorewoodError::index("path " + display_path(relative_path) +
                                     " is already indexed as node `" + held->second + "`"));
  }
  return insert_prepared(make_index_entry(std::move(metadata), std::move(relative_path),
                                          std::move(body), options_, derived));
}

Status GraphIndex::insert_prepared(NodeIndexEntry entry, bool update_derived) {
  const Maps& maps = *maps_;
  // The checks are repeated here because the scan calls this directly with entries built
  // elsewhere; both run on the shared maps, so a conflict copies nothing.
  if (auto existing = maps.entries.find(entry.metadata.id); existing != maps.entries.end()) {
    return fail(LorewoodError::duplicate_id(entry.metadata.id, existing->second->relative_path,
                                            entry.relative_path));
  }
  std::string key = relative_path_key(entry.relative_path);
  if (auto held = maps.paths.find(key); held != maps.paths.end()) {
    return fail(LorewoodError::index("path " + display_path(entry.relative_path) +
                                     " is already indexed as node `" + held->second + "`"));
  }
  std::string id = entry.metadata.id;
  Maps& own = own_maps();
  own.paths.emplace(std::move(key), id);
  auto placed =
      own.entries.emplace(std::move(id), std::make_shared<const NodeIndexEntry>(std::move(entry)));
  // The key and entry passed are those now held by the map. A caller passing false must rebuild
  // the derived structures itself, or they fall behind the entries.
  if (update_derived) own.derived.add(placed.first->first, *placed.first->second);
  return {};
}

void GraphIndex::remove_entry(std::string_view id) {
  // Checking the shared maps first means an absent id never copies the maps or changes their
  // version.
  if (!contains(id)) return;
  Maps& own = own_maps();
  auto found = own.entries.find(id);
  own.derived.remove(found->first, *found->second);
  own.paths.erase(relative_path_key(found->second->relative_path));
  own.entries.erase(found);
}

void GraphIndex::replace_entry(std::shared_ptr<const NodeIndexEntry> replacement) {
  // The replacement must carry the id and path of an entry already present: the lookup is not
  // checked against end, and the path map stays as it is.
  Maps& own = own_maps();
  auto found = own.entries.find(replacement->metadata.id);
  own.derived.remove(found->first, *found->second);
  found->second = std::move(replacement);
  own.derived.add(found->first, *found->second);
}

const NodeIndexEntry* GraphIndex::entry(std::string_view id) const {
  auto found = maps_->entries.find(id);
  return found == maps_->entries.end() ? nullptr : found->second.get();
}

const std::string* GraphIndex::id_at_path(const std::filesystem::path& relative) const {
  auto found = maps_->paths.find(relative_path_key(relative));
  return found == maps_->paths.end() ? nullptr : &found->second;
}

std::vector<std::string> GraphIndex::sorted_ids() const {
  std::vector<std::string> ids;
  ids.reserve(maps_->entries.size());
  for (const auto& [id, entry] : maps_->entries) ids.push_back(id);
  // The map's order is unspecified, so the ids are copied and sorted; std::string comparison gives
  // ascending byte order.
  std::sort(ids.begin(), ids.end());
  return ids;
}

Result<Node> GraphIndex::read_node(std::string_view id) const {
  const NodeIndexEntry* found = entry(id);
  if (found == nullptr) return fail(LorewoodError::node_not_found(std::string(id)));
  // Reads the file at the entry's path afresh, so the node can differ from the entry when the file
  // changed since it was indexed.
  return read_file(root_path_ / found->relative_path);
}

}  // namespace lorewood
