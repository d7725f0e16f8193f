// GraphIndex: the in-memory index of one graph root.
//
//   Result<GraphIndex> index = GraphIndex::open("notes");
//   for (const std::string& id : index->sorted_ids()) ...
//   Result<Node> node = index->read_node("alpha");
//
// `open` recovers interrupted memory batches, then scans every `.md` file under
// the root (except under `.lorewood`). Entries keep each node's metadata, body,
// summary, wikilinks and search fields, so reads of the index never touch the
// disk; `read_node` goes back to the file. A copy is an independent snapshot,
// cheap to take: it shares the index's maps until either side changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/lorewood_error.h"
#include "index/body_runs.h"
#include "index/entry_indexes.h"
#include "index/file_stamp.h"
#include "index/index_options.h"
#include "index/tree_survey.h"
#include "index/walk_memo.h"
#include "node/node.h"
#include "platform/copy_on_write.h"
#include "platform/seeded_hash.h"
#include "platform/text_list.h"
#include "query/search_fields.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

namespace snapshot {
class SnapshotFile;
}  // namespace snapshot

struct NodeIndexEntry {
  NodeMetadata metadata;
  std::filesystem::path relative_path;
  // The body's wikilink targets (strict links; empty with obsidian links),
  // packed in one block.
  TextList wikilinks;
  std::shared_ptr<const std::string> body;
  // The metadata as the searches read it, prepared with the entry.
  SearchFields search;
  // With obsidian links: the distinct targets of the note's links (frontmatter,
  // then body), and its relative path folded (link_fold.h), by which links
  // name it. Both empty with strict links.
  std::vector<LinkTarget> link_targets;
  std::string folded_path;
  // DerivedField bits (node.h): what the file did not give (vault mode).
  std::uint8_t derived = 0;
  // The file as it was when the entry was read from it (refresh compares).
  FileStamp file;

  // The summary of the body (query/summary.h).
  std::string summary() const {
    return own_summary ? *own_summary
                       : summary_runs.text(body ? std::string_view(*body) : std::string_view());
  }
  // Sets the summary from `body` (set first): as runs of the body
  // (body_runs.h), which a summary always is, so that it costs no copy.
  void summarize_body();

  // What summary() reads: runs of the body, or else a text of its own.
  BodyRuns summary_runs;
  std::shared_ptr<const std::string> own_summary;
};

// A file that a scan left out (on_invalid "skip"), with the reason.
struct ScanProblem {
  std::filesystem::path relative_path;
  std::string message;

  bool operator==(const ScanProblem&) const = default;
};

// What a refresh did: ids ascending, failures ascending by path.
struct RefreshReport {
  std::vector<std::string> added;    // ids that entered the index
  std::vector<std::string> changed;  // ids whose entry now differs (content or path)
  std::vector<std::string> removed;  // ids that left it
  // The files read that could not be taken in, with the error's message. With
  // on_invalid "skip" only those not already among the problems.
  std::vector<ScanProblem> failed;

  bool empty() const {
    return added.empty() && changed.empty() && removed.empty() && failed.empty();
  }
};

// The entries of an index as (id, entry) pairs, in the map's unspecified order:
//
//   for (const auto& [id, entry] : index.entries()) ...
class EntryMap {
 public:
  using Map = TextMap<std::shared_ptr<const NodeIndexEntry>>;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const std::string&, const NodeIndexEntry&>;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    explicit iterator(Map::const_iterator at) : at_(at) {}
    value_type operator*() const { return {at_->first, *at_->second}; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const iterator&) const = default;

   private:
    Map::const_iterator at_;
  };

  explicit EntryMap(const Map& map) : map_(&map) {}
  iterator begin() const { return iterator(map_->begin()); }
  iterator end() const { return iterator(map_->end()); }
  iterator find(std::string_view id) const { return iterator(map_->find(id)); }
  std::size_t size() const { return map_->size(); }

 private:
  const Map* map_;
};

class GraphIndex {
 public:
  // Checks the root and the options (Index error), recovers interrupted
  // batches, scans. No partial index. With options.snapshot the scan is
  // replaced by the snapshot, when one can be trusted, refreshed against the
  // tree (the same index); the snapshot is written after a scan.
  static Result<GraphIndex> open(const std::filesystem::path& root,
                                 const IndexOptions& options = {});

  // Copies share the maps (see own_maps), so they are cheap; a move is a copy,
  // which leaves no index without maps behind.
  GraphIndex(const GraphIndex&) = default;
  GraphIndex& operator=(const GraphIndex&) = default;

  // Rebuilds both maps from the files under the root. On failure the maps hold
  // the entries inserted before the failing file.
  Status rescan();

  // Brings the index in line with the files under the root: walks the tree,
  // stats every node file, reads again only those whose stamp (file_stamp.h)
  // differs, reads new files and drops the entries of files gone; the derived
  // structures, attachments and problems follow. A file read again whose
  // entry comes out the same (a touch, the index's own write) is not reported.
  // With on_invalid "fail" a file that cannot be taken in (unreadable,
  // invalid, an id another file holds) is reported and the entry its path had
  // stays; with "skip" the result is that of a new open (problems included).
  // Index error, the index unchanged, when the root cannot be opened.
  Result<RefreshReport> refresh();

  // refresh() for the given files only (paths relative to the root, or
  // absolute under it; a watcher's list of what changed): each is stat-ed and
  // read again when its stamp differs, taken in when new, dropped when gone
  // or left out; a path that is not Markdown updates the attachments. With
  // on_invalid "skip" the files among the problems are read again too, so the
  // result is what refresh() would give when only these files changed. Index
  // error, the index unchanged, when a path is not under the root or the
  // root cannot be opened.
  Result<RefreshReport> refresh_files(const std::vector<std::filesystem::path>& paths);

  // Writes what the index holds (entries, problems, attachments) as the
  // snapshot under the root's state directory (.lorewood/snapshot), which an
  // open with IndexOptions::snapshot reads instead of scanning every file.
  // Index error when it cannot be written; the index is unchanged either way.
  Status save_snapshot() const;

  // The node with that id, read afresh from its file (leniently when the
  // options say so, with Node::derived set). NodeNotFound when absent.
  Result<Node> read_node(std::string_view id) const;

  // Re-indexes one file after the caller changed, created or removed it.
  // Returns the id the file now holds, nullopt when it is not a node file or is
  // gone. Every failure leaves the index unchanged. With obsidian links, a
  // file that is not Markdown updates the attachments. A file that succeeds
  // or is gone is no longer among the problems.
  Result<std::optional<std::string>> update_file(const std::filesystem::path& path);

  // The one way an entry enters the maps. DuplicateId or Index on conflicts.
  // `derived` is the entry's DerivedField bits.
  Status insert_entry(NodeMetadata metadata, std::filesystem::path relative_path, std::string body,
                      std::uint8_t derived = 0);

  // Node mutations: file first, index after.
  Result<Node> create_node(Node node);
  Status update_node(Node node);
  Status delete_node(std::string_view id);
  Status merge_nodes(std::string_view target_id, std::string_view source_id);
  Status suppress_node(std::string_view id, std::optional<std::string> reason);
  Status unsuppress_node(std::string_view id);

  const std::filesystem::path& root_path() const { return root_path_; }
  const IndexOptions& options() const { return options_; }
  bool contains(std::string_view id) const {
    return maps_->entries.find(id) != maps_->entries.end();
  }
  // What is derived from the entries (see entry_indexes.h).
  const EntryIndexes& derived() const { return maps_->derived; }
  // The same, to store what callers give beside the entries (node vectors);
  // copied first when a copy of the index shares it.
  EntryIndexes& derived_to_change() { return own_maps().derived; }
  // The entry of an id, or nullptr.
  const NodeIndexEntry* entry(std::string_view id) const;
  EntryMap entries() const { return EntryMap(maps_->entries); }
  std::size_t size() const { return maps_->entries.size(); }
  // All ids, ascending in byte order.
  std::vector<std::string> sorted_ids() const;
  // The id indexed at a relative path (compared component by component).
  const std::string* id_at_path(const std::filesystem::path& relative) const;

  // The files the last scan left out (on_invalid "skip"), ascending by path.
  const std::vector<ScanProblem>& problems() const { return maps_->problems; }
  // With obsidian links: the files under the root that are not Markdown (and
  // not excluded), relative path -> the path folded (link_fold.h).
  const TextMap<std::string>& attachments() const { return maps_->attachments; }

 private:
  GraphIndex(std::filesystem::path root, IndexOptions options)
      : root_path_(std::move(root)), options_(std::move(options)) {}

  // Builds an entry from already computed parts (used by the parallel scan,
  // which derives everything at once after its last insertion).
  Status insert_prepared(NodeIndexEntry entry, bool update_derived = true);
  // Reads a node file as the options say (index/scan_policy.h).
  Result<Node> read_file(const std::filesystem::path& file) const;
  void remove_entry(std::string_view id);
  // Whether an entry exists at root/relative; an entry that cannot be
  // examined counts as absent. NodeWrite when a directory on the way is a link
  // out of the root.
  Result<bool> file_exists(const std::filesystem::path& relative) const;
  // The scan behind open (which also removes stale temporary files of
  // interrupted node writes) and rescan.
  Status scan(bool remove_stale_temp_files);
  // Inserts the scan's prepared entries in walk order, up to the first failure
  // (preparing, with `prepare`, those that a failure elsewhere left undone).
  Status insert_in_walk_order(std::vector<std::optional<Result<NodeIndexEntry>>>& prepared,
                              const std::function<Result<NodeIndexEntry>(std::size_t)>& prepare);
  // Inserts every entry that can be, and lists the files left out among the
  // problems (on_invalid "skip"; index/scan_policy.cc). `relative_paths` are
  // those of the prepared files, in the same order.
  void insert_skipping_invalid(const std::vector<std::filesystem::path>& relative_paths,
                               std::vector<std::optional<Result<NodeIndexEntry>>>& prepared);
  // Makes the attachments (obsidian links) exactly `files`, as a scan or a
  // refresh found them; the derived structures hear of each change.
  void set_attachments(const std::vector<std::filesystem::path>& files);
  // update_file for a file that is not Markdown.
  void update_attachment(const std::filesystem::path& relative, bool exists);
  void forget_problem(const std::filesystem::path& relative);
  // Puts `replacement` in place of the entry with the same id and path.
  void replace_entry(std::shared_ptr<const NodeIndexEntry> replacement);
  // The changes a refresh found, put into the maps (index/refresh.cc).
  friend class RefreshPlan;
  // refresh(), also removing the stale temporary files of node writes (as
  // the scan of an open does).
  Result<RefreshReport> refresh_tree(bool remove_stale_temp_files);
  // The tree as a refresh finds it (index/tree_survey.h); reads no map, so it
  // may run while another thread fills them. Index error when the root is gone.
  Result<TreeSurvey> survey_tree(SurveyOptions options) const;
  // Brings the maps in line with what `survey` found, as refresh() does.
  RefreshReport refresh_surveyed(const TreeSurvey& survey);
  // Takes the maps from the snapshot under the root and refreshes them
  // against the tree (index/snapshot/): false, the maps empty, when there is
  // no usable snapshot or the open must scan after all.
  bool open_from_snapshot();
  // The maps from the snapshot alone; false, the maps empty, on any doubt.
  bool load_snapshot(const snapshot::SnapshotFile& file);

  std::filesystem::path root_path_;
  IndexOptions options_;
  struct Maps {
    EntryMap::Map entries;
    // relative_path_key(relative path) -> id
    TextMap<std::string> paths;
    // Changed only beside `entries`, in add_entry, remove_entry and replace_entry.
    EntryIndexes derived;
    std::vector<ScanProblem> problems;
    TextMap<std::string> attachments;
    // Unique to this content of the maps: own_maps gives every change a new one.
    std::uint64_t version = next_maps_version();
  };
  static std::uint64_t next_maps_version();
  // The maps, to change them: first copied when a copy of the index still
  // shares them (platform/copy_on_write.h). A copy of the index thus costs
  // nothing until one of the two changes. Entries never change once built (a
  // mutation replaces the entry), so even copied maps share them.
  Maps& own_maps();

  CopyOnWrite<Maps> maps_;
  // What the last refresh saw (index/walk_memo.h); null before the first.
  std::shared_ptr<const WalkMemo> walk_memo_;
};

// Builds an entry: the metadata, path, summary, links as `options` read them
// and shared body. `derived` is the node's DerivedField bits.
NodeIndexEntry make_index_entry(NodeMetadata metadata, std::filesystem::path relative_path,
                                std::string body, const IndexOptions& options = {},
                                std::uint8_t derived = 0);

}  // namespace lorewood
