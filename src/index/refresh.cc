// GraphIndex::refresh: brings an open index in line with the files under its
// root at the cost of a walk and one stat per node file, plus reading what
// changed.
//
// Three steps, the index untouched until the last: compare (walk, stat every
// node file on a few threads, keep those whose stamp differs or that no entry
// holds), read (those files, as a scan reads them), apply (drop the entries of
// files gone or changed, put in the new ones, settle id conflicts as the scan
// does, report). Files among the problems have no entry, so they are read
// again by every refresh: there are few of them.
#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_set>

#include "error/display_path.h"
#include "index/entry_reader.h"
#include "index/graph_index.h"
#include "index/scan_policy.h"
#include "index/tree_walk.h"
#include "node/vault_parse.h"
#include "platform/directory_tree.h"
#include "platform/parallel.h"
#include "security/node_path.h"
#include "wikilink/link_fold.h"

namespace lorewood {
namespace {

constexpr std::size_t kStatsPerThread = 2048;
constexpr std::size_t kReadsPerThread = 256;
// Files a thread takes at a time: neighbours in walk order mostly share a
// directory, which the thread's cursor then opens once.
constexpr std::size_t kFilesPerChunk = 64;

using EntryPtr = std::shared_ptr<const NodeIndexEntry>;

// Runs work(k) for every k in [0, count) on a few threads, in chunks of
// neighbours; `make_worker` gives each thread its own state.
template <typename MakeWorker>
void for_each_in_chunks(std::size_t count, std::size_t per_thread, MakeWorker make_worker) {
  std::atomic<std::size_t> next{0};
  platform::run_parts(platform::useful_threads(count, per_thread), [&](std::size_t) {
    auto work = make_worker();
    for (;;) {
      const std::size_t begin = next.fetch_add(kFilesPerChunk, std::memory_order_relaxed);
      if (begin >= count) return;
      for (std::size_t k = begin; k < std::min(count, begin + kFilesPerChunk); ++k) work(k);
    }
  });
}

// Whether two entries say the same thing about the same file.
bool same_entry(const NodeIndexEntry& a, const NodeIndexEntry& b) {
  return a.relative_path == b.relative_path && a.derived == b.derived && a.metadata == b.metadata &&
         *a.body == *b.body;
}

// Whether `read` is what the index's own write of `held` gave: node files
// end their body with a line break, which the entry of a mutation may lack.
bool written_form_of(const NodeIndexEntry& held, const NodeIndexEntry& read) {
  const std::string& body = *held.body;
  return !body.empty() && body.back() != '\n' && *read.body == body + '\n' &&
         held.relative_path == read.relative_path && held.derived == read.derived &&
         held.metadata == read.metadata;
}

bool holds_own_path_id(const NodeIndexEntry& entry) {
  return entry.metadata.id == id_from_relative_path(entry.relative_path);
}

// The scan's order of claims on one id: the file whose id is its own path,
// then the first by path in byte order.
bool claims_before(const NodeIndexEntry& a, const NodeIndexEntry& b) {
  const bool a_own = holds_own_path_id(a);
  if (a_own != holds_own_path_id(b)) return a_own;
  return a.relative_path.native() < b.relative_path.native();
}

void sort_by_path(std::vector<ScanProblem>& problems) {
  std::sort(problems.begin(), problems.end(), [](const ScanProblem& a, const ScanProblem& b) {
    return a.relative_path.native() < b.relative_path.native();
  });
}

}  // namespace

// The refresh of one index: what the walk found, compared with the entries.
class RefreshPlan {
 public:
  RefreshPlan(GraphIndex& index, const platform::Directory& root, const NodeTree& tree,
              std::int64_t started_ns)
      : index_(index),
        root_(root),
        tree_(tree),
        started_ns_(started_ns),
        count_(tree.files.size()),
        keys_(count_),
        held_(count_, nullptr),
        unchanged_(count_, 0) {}

  // Stats every file whose entry has a settled stamp; the others are read.
  void compare() {
    const GraphIndex::Maps& maps = *index_.maps_;
    std::atomic<std::size_t> held_count{0};
    for_each_in_chunks(count_, kStatsPerThread, [&] {
      return
          [this, &maps, &held_count,
           cursor = std::make_shared<platform::DirectoryCursor>(root_, tree_.dirs)](std::size_t k) {
            const NodeFile& file = tree_.files[k];
            const std::string& dir = tree_.dirs[file.dir].relative;
            keys_[k] = dir.empty() ? file.name : dir + "/" + file.name;
            auto path = maps.paths.find(keys_[k]);
            if (path == maps.paths.end()) return;
            held_count.fetch_add(1, std::memory_order_relaxed);
            const EntryPtr& held = maps.entries.find(path->second)->second;
            held_[k] = &held;
            if (!held->file.settled) return;
            auto at = cursor->at(file.dir);
            if (!at) return;
            auto info = (*at)->stat(file.name, platform::Links::Follow);
            if (info && held->file.unchanged(*info)) unchanged_[k] = 1;
          };
    });
    for (std::size_t k = 0; k < count_; ++k)
      if (!unchanged_[k]) to_read_.push_back(k);
    // Every indexed path met by the walk: none is gone.
    if (held_count.load() != maps.paths.size()) find_gone(maps);
  }

  // Reads the files that compare() kept.
  void read() {
    reads_.resize(to_read_.size());
    const IndexOptions& options = index_.options_;
    for_each_in_chunks(to_read_.size(), kReadsPerThread, [&] {
      return [this, &options,
              reader = std::make_shared<EntryReader>(index_.root_path_, root_, tree_, options,
                                                     started_ns_)](std::size_t r) {
        reads_[r].emplace((*reader)(to_read_[r]));
      };
    });
  }

  RefreshReport apply(const std::vector<std::filesystem::path>& attachments) {
    const bool skip = index_.options_.on_invalid == InvalidFiles::Skip;
    sort_out_reads(skip);
    const bool attachments_changed = differs_from_attachments(attachments);
    if (skip) sort_by_path(problems_);
    const bool problems_changed = skip && problems_ != index_.problems();
    if (retired_.empty() && candidates_.empty() && restamped_.empty() && !attachments_changed &&
        !problems_changed) {
      sort_by_path(report_.failed);
      return std::move(report_);
    }

    GraphIndex::Maps& own = index_.own_maps();
    for (const EntryPtr& old : retired_) {
      gone_.emplace(old->metadata.id, old);
      index_.remove_entry(old->metadata.id);
    }
    for (auto& [old, stamp] : restamped_) {
      auto copy = std::make_shared<NodeIndexEntry>(*old);
      copy->file = stamp;
      index_.replace_entry(std::move(copy));
    }
    insert_candidates(skip);
    if (attachments_changed) index_.set_attachments(attachments);
    if (skip) {
      sort_by_path(problems_);
      // Only the failures that were not problems already are news.
      for (const ScanProblem& problem : problems_)
        if (std::find(own.problems.begin(), own.problems.end(), problem) == own.problems.end())
          report_.failed.push_back(problem);
      own.problems = std::move(problems_);
    }
    finish_report();
    return std::move(report_);
  }

 private:
  struct Candidate {
    NodeIndexEntry* entry;
    EntryPtr replaced;  // the entry its path had, or null
  };

  // Indexed paths the walk did not meet (removed, or now left out).
  void find_gone(const GraphIndex::Maps& maps) {
    std::unordered_set<std::string_view> walked(keys_.begin(), keys_.end());
    for (const auto& [key, id] : maps.paths)
      if (!walked.contains(key)) retired_.push_back(maps.entries.find(id)->second);
  }

  // Splits the reads into failures, entries that stay (a new stamp only) and
  // candidates for insertion.
  void sort_out_reads(bool skip) {
    for (std::size_t r = 0; r < to_read_.size(); ++r) {
      const std::size_t k = to_read_[r];
      EntryPtr held = held_[k] != nullptr ? *held_[k] : nullptr;
      Result<NodeIndexEntry>& read = *reads_[r];
      if (!read) {
        ScanProblem failure{tree_.relative_path(tree_.files[k]), read.error().message()};
        if (skip) {
          problems_.push_back(std::move(failure));
          if (held) retired_.push_back(held);
        } else {
          report_.failed.push_back(std::move(failure));  // the entry stays as it was
        }
        continue;
      }
      if (held && same_entry(*held, *read)) {
        if (!(held->file == read->file)) restamped_.emplace_back(held, read->file);
        continue;
      }
      if (held && written_form_of(*held, *read)) silent_.insert(held->metadata.id);
      if (held) retired_.push_back(held);
      candidates_.push_back(Candidate{&*read, held});
    }
  }

  // Inserts the candidates in the scan's order of claims. A claim on an id
  // that another file holds: with "skip", the better claim (claims_before)
  // takes the id and the other file becomes a problem, as in a scan; with
  // "fail", the file is reported and its path keeps the entry it had.
  void insert_candidates(bool skip) {
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
      return claims_before(*a.entry, *b.entry);
    });
    for (Candidate& candidate : candidates_) {
      NodeIndexEntry& entry = *candidate.entry;
      const std::string id = entry.metadata.id;
      const auto holder_it = index_.maps_->entries.find(id);
      if (holder_it == index_.maps_->entries.end()) {
        (void)index_.insert_prepared(std::move(entry));
        inserted_.insert(id);
        continue;
      }
      const EntryPtr holder = holder_it->second;
      // A holder that entered in this refresh made the better claim.
      if (skip && !inserted_.contains(id) && claims_before(entry, *holder)) {
        problems_.push_back(ScanProblem{
            holder->relative_path,
            LorewoodError::duplicate_id(id, entry.relative_path, holder->relative_path).message()});
        gone_.emplace(id, holder);
        index_.remove_entry(id);
        (void)index_.insert_prepared(std::move(entry));
        inserted_.insert(id);
        continue;
      }
      ScanProblem refused{
          entry.relative_path,
          LorewoodError::duplicate_id(id, holder->relative_path, entry.relative_path).message()};
      if (skip) {
        problems_.push_back(std::move(refused));
        continue;
      }
      report_.failed.push_back(std::move(refused));
      const EntryPtr& old = candidate.replaced;
      if (old && !index_.contains(old->metadata.id)) (void)index_.insert_prepared(*old);
    }
  }

  bool differs_from_attachments(const std::vector<std::filesystem::path>& attachments) const {
    if (index_.options_.links != LinkStyle::Obsidian) return false;
    const TextMap<std::string>& held = index_.attachments();
    if (held.size() != attachments.size()) return true;
    return std::any_of(attachments.begin(), attachments.end(),
                       [&](const auto& file) { return !held.contains(relative_path_key(file)); });
  }

  void finish_report() {
    for (const auto& [id, old] : gone_) {
      const NodeIndexEntry* now = index_.entry(id);
      if (now == nullptr) {
        report_.removed.push_back(id);
      } else if (!same_entry(*now, *old) &&
                 !(silent_.contains(id) && written_form_of(*old, *now))) {
        report_.changed.push_back(id);
      }
    }
    for (const std::string& id : inserted_)
      if (!gone_.contains(id)) report_.added.push_back(id);
    std::sort(report_.added.begin(), report_.added.end());
    std::sort(report_.changed.begin(), report_.changed.end());
    std::sort(report_.removed.begin(), report_.removed.end());
    sort_by_path(report_.failed);
  }

  GraphIndex& index_;
  const platform::Directory& root_;
  const NodeTree& tree_;
  std::int64_t started_ns_;
  std::size_t count_;
  std::vector<std::string> keys_;        // the relative path of each walked file
  std::vector<const EntryPtr*> held_;    // the entry its path holds, or null
  std::vector<std::uint8_t> unchanged_;  // 1: the stamp still matches
  std::vector<std::size_t> to_read_;
  std::vector<std::optional<Result<NodeIndexEntry>>> reads_;
  std::vector<EntryPtr> retired_;  // entries to drop before the insertions
  std::vector<std::pair<EntryPtr, FileStamp>> restamped_;
  std::vector<Candidate> candidates_;
  std::vector<ScanProblem> problems_;  // the new problems (on_invalid "skip")
  TextMap<EntryPtr> gone_;             // id -> the entry it had before
  TextSet inserted_;                   // ids that entered during this refresh
  TextSet silent_;                     // ids whose file is the index's own write of the entry
  RefreshReport report_;
};

Result<RefreshReport> GraphIndex::refresh() {
  const std::int64_t started_ns = realtime_now_ns();
  auto root = platform::Directory::open(root_path_);
  if (!root) {
    return fail(LorewoodError::index("graph root " + display_path(root_path_) +
                                     " does not exist or is not a directory"));
  }
  std::vector<std::filesystem::path> attachments;
  const NodeTree tree = walk_node_tree(*root, walk_filter(options_, &attachments));
  RefreshPlan plan(*this, *root, tree, started_ns);
  plan.compare();
  plan.read();
  return plan.apply(attachments);
}

}  // namespace lorewood
