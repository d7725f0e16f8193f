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
#include "index/stale_temp_files.h"
#include "index/tree_walk.h"
#include "index/walk_memo.h"
#include "node/node.h"
#include "node/vault_parse.h"
#include "platform/contained_path.h"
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

// The stat of every file of `tree` (links followed), on a few threads.
std::vector<std::optional<platform::FileInfo>> stat_every_file(const platform::Directory& root,
                                                               const NodeTree& tree) {
  std::vector<std::optional<platform::FileInfo>> infos(tree.files.size());
  for_each_in_chunks(tree.files.size(), kStatsPerThread, [&] {
    return
        [&, cursor = std::make_shared<platform::DirectoryCursor>(root, tree.dirs)](std::size_t k) {
          const NodeFile& file = tree.files[k];
          auto at = cursor->at(file.dir);
          if (!at) return;
          if (auto info = (*at)->stat(file.name, platform::Links::Follow)) infos[k] = *info;
        };
  });
  return infos;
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
  // `memo`: what the last refresh saw, when the maps are still those it saw.
  // `gone`: for a refresh of some files only, the relative paths among them
  // that are no node files any more; null when `tree` is the whole tree.
  RefreshPlan(GraphIndex& index, const platform::Directory& root, const NodeTree& tree,
              std::int64_t started_ns, const WalkMemo* memo,
              const std::vector<std::string>* gone = nullptr)
      : gone_paths_(gone),
        index_(index),
        root_(root),
        tree_(tree),
        started_ns_(started_ns),
        memo_(memo),
        count_(tree.files.size()),
        keys_(count_),
        held_(count_, nullptr),
        stamps_(count_),
        from_memo_(count_, 0),
        unchanged_(count_, 0) {}

  // Compares with these stats of the tree's files instead of taking new ones.
  void use_stats(const std::vector<std::optional<platform::FileInfo>>& infos) { infos_ = &infos; }

  // Stats every file whose entry has a settled stamp; the others are read.
  // A file the memo saw holding an entry is known to hold it still (the maps
  // are those the memo describes), so only a changed one is looked up.
  void compare() {
    const GraphIndex::Maps& maps = *index_.maps_;
    const std::vector<std::int32_t> seen =
        memo_ != nullptr ? memo_->match(tree_)
                         : std::vector<std::int32_t>(count_, WalkMemo::kUnseen);
    std::atomic<std::size_t> held_count{0};
    for_each_in_chunks(count_, kStatsPerThread, [&] {
      return
          [this, &maps, &seen, &held_count,
           cursor = std::make_shared<platform::DirectoryCursor>(root_, tree_.dirs)](std::size_t k) {
            const std::int32_t m = seen[k];
            if (m != WalkMemo::kUnseen && memo_->held[m]) {
              held_count.fetch_add(1, std::memory_order_relaxed);
              stamps_[k] = memo_->stamps[m];
              from_memo_[k] = 1;
              if (stat_unchanged(*cursor, k))
                unchanged_[k] = 1;
              else
                look_up(maps, k);
              return;
            }
            if (!look_up(maps, k)) return;
            held_count.fetch_add(1, std::memory_order_relaxed);
            stamps_[k] = (*held_[k])->file;
            if (stat_unchanged(*cursor, k)) unchanged_[k] = 1;
          };
    });
    for (std::size_t k = 0; k < count_; ++k)
      if (!unchanged_[k]) to_read_.push_back(k);
    if (gone_paths_ != nullptr) {
      for (const std::string& key : *gone_paths_)
        if (auto path = maps.paths.find(key); path != maps.paths.end())
          retire_gone(maps, path->second);
      return;
    }
    // Every indexed path met by the walk: none is gone.
    if (held_count.load() == maps.paths.size()) return;
    if (memo_ != nullptr && memo_->covers_every_entry) {
      find_gone_from_memo(maps, seen);
    } else {
      find_gone(maps);
    }
  }

  // What this refresh saw, for the next one; call after apply().
  std::shared_ptr<const WalkMemo> memo() {
    const GraphIndex::Maps& maps = *index_.maps_;
    auto memo = std::make_shared<WalkMemo>();
    memo->maps_version = maps.version;
    memo->dirs.reserve(tree_.dirs.size());
    for (const platform::TreeDirectory& dir : tree_.dirs) memo->dirs.push_back(dir.relative);
    memo->files = tree_.files;
    memo->stamps.resize(count_);
    memo->held.resize(count_, 0);
    std::size_t held = 0;
    for (std::size_t k = 0; k < count_; ++k) {
      // An unchanged file keeps its entry unless another file took its id.
      if (unchanged_[k] && !displaced_) {
        memo->stamps[k] = stamps_[k];
      } else {
        auto path = maps.paths.find(key_of(k));
        if (path == maps.paths.end()) continue;
        memo->stamps[k] = maps.entries.find(path->second)->second->file;
      }
      memo->held[k] = 1;
      ++held;
    }
    memo->covers_every_entry = held == maps.paths.size();
    return memo;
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

  // Finds the entry the file's path holds; false when there is none.
  bool look_up(const GraphIndex::Maps& maps, std::size_t k) {
    auto path = maps.paths.find(key_of(k));
    if (path == maps.paths.end()) return false;
    held_[k] = &maps.entries.find(path->second)->second;
    return true;
  }

  // Whether the file's stamp is settled and a stat (the survey's, when it
  // took them) finds it unchanged.
  bool stat_unchanged(platform::DirectoryCursor& cursor, std::size_t k) const {
    if (!stamps_[k].settled) return false;
    if (infos_ != nullptr) return (*infos_)[k] && stamps_[k].unchanged(*(*infos_)[k]);
    const NodeFile& file = tree_.files[k];
    auto at = cursor.at(file.dir);
    if (!at) return false;
    auto info = (*at)->stat(file.name, platform::Links::Follow);
    return info && stamps_[k].unchanged(*info);
  }

  // The file's relative path, made once (each k is met by one thread).
  const std::string& key_of(std::size_t k) {
    if (keys_[k].empty()) {
      const NodeFile& file = tree_.files[k];
      const std::string& dir = tree_.dirs[file.dir].relative;
      keys_[k] = dir.empty() ? file.name : dir + "/" + file.name;
    }
    return keys_[k];
  }

  // Indexed paths the walk did not meet (removed, or now left out).
  void find_gone(const GraphIndex::Maps& maps) {
    for (std::size_t k = 0; k < count_; ++k) key_of(k);
    std::unordered_set<std::string_view> walked(keys_.begin(), keys_.end());
    for (const auto& [key, id] : maps.paths)
      if (!walked.contains(key)) retire_gone(maps, id);
  }

  // The same, when the memo lists every indexed path: only its files that no
  // walked file matched can be gone, unless a file matched without it (the
  // merge of the two walks lost its way) has the same path.
  void find_gone_from_memo(const GraphIndex::Maps& maps, const std::vector<std::int32_t>& seen) {
    std::vector<std::uint8_t> matched(memo_->files.size(), 0);
    std::unordered_set<std::string_view> met_without_memo;
    for (std::size_t k = 0; k < count_; ++k) {
      if (seen[k] != WalkMemo::kUnseen) matched[seen[k]] = 1;
      if (!from_memo_[k] && held_[k] != nullptr) met_without_memo.insert(keys_[k]);
    }
    for (std::size_t m = 0; m < matched.size(); ++m) {
      if (matched[m] || !memo_->held[m]) continue;
      const NodeFile& file = memo_->files[m];
      const std::string& dir = memo_->dirs[file.dir];
      const std::string key = dir.empty() ? file.name : dir + "/" + file.name;
      if (met_without_memo.contains(key)) continue;
      if (auto path = maps.paths.find(key); path != maps.paths.end())
        retire_gone(maps, path->second);
    }
  }

  void retire_gone(const GraphIndex::Maps& maps, const std::string& id) {
    retired_.push_back(maps.entries.find(id)->second);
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
        displaced_ = true;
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
    if (index_.options_.links != LinkStyle::Obsidian || gone_paths_ != nullptr) return false;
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

  const std::vector<std::string>* gone_paths_;
  GraphIndex& index_;
  const platform::Directory& root_;
  const NodeTree& tree_;
  std::int64_t started_ns_;
  const WalkMemo* memo_;
  const std::vector<std::optional<platform::FileInfo>>* infos_ = nullptr;
  std::size_t count_;
  std::vector<std::string> keys_;        // the relative path of each walked file, once made
  std::vector<const EntryPtr*> held_;    // the entry its path holds, once looked up
  std::vector<FileStamp> stamps_;        // the stamp of the entry its path holds
  std::vector<std::uint8_t> from_memo_;  // 1: the memo told that its path holds an entry
  std::vector<std::uint8_t> unchanged_;  // 1: the stamp still matches
  bool displaced_ = false;               // an entry left because another file took its id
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
  return refresh_tree(/*remove_stale_temp_files=*/false);
}

Result<RefreshReport> GraphIndex::refresh_tree(bool remove_stale_temp_files) {
  Result<TreeSurvey> survey = survey_tree({.remove_stale_temp_files = remove_stale_temp_files});
  if (!survey) return std::unexpected(std::move(survey.error()));
  return refresh_surveyed(*survey);
}

Result<TreeSurvey> GraphIndex::survey_tree(SurveyOptions options) const {
  TreeSurvey survey;
  survey.started_ns = realtime_now_ns();
  auto root = platform::Directory::open(root_path_);
  if (!root) {
    return fail(LorewoodError::index("graph root " + display_path(root_path_) +
                                     " does not exist or is not a directory"));
  }
  survey.tree = walk_node_tree(*root, walk_filter(options_, &survey.attachments),
                               {.find_stale_temp_files = options.remove_stale_temp_files});
  if (options.remove_stale_temp_files) discard_stale_temp_files(*root, survey.tree);
  if (options.stat_files) survey.infos = stat_every_file(*root, survey.tree);
  survey.root = std::move(*root);
  return survey;
}

RefreshReport GraphIndex::refresh_surveyed(const TreeSurvey& survey) {
  const WalkMemo* memo =
      walk_memo_ && walk_memo_->maps_version == maps_->version ? walk_memo_.get() : nullptr;
  RefreshPlan plan(*this, *survey.root, survey.tree, survey.started_ns, memo);
  if (!survey.infos.empty()) plan.use_stats(survey.infos);
  plan.compare();
  plan.read();
  RefreshReport report = plan.apply(survey.attachments);
  walk_memo_ = plan.memo();
  return report;
}

namespace {

// The node files among some paths of a graph root, as a tree a refresh reads:
// every directory on their paths entered as the walk would (never through a
// link, never into a folder the options leave out or the state directory).
class PartialTree {
 public:
  PartialTree(const std::filesystem::path& root_path, const platform::Directory& root,
              const IndexOptions& options)
      : root_path_(root_path), options_(options) {
    auto info = root.info();
    tree_.dirs.push_back({0, "", info ? info->identity : platform::FileIdentity{}, ""});
    dirs_.emplace("", 0);
  }

  // Adds the file at `relative` when it is a node file there now; otherwise
  // lists it among the gone (a node file) or the attachments.
  void add(const std::filesystem::path& relative) {
    const std::string key = relative_path_key(relative);
    if (!added_.insert(key).second) return;
    std::optional<std::uint32_t> dir;
    if (!excluded_path(options_, relative)) dir = enter_dirs(key);
    bool present = false;
    if (dir) {
      auto info = platform::stat_under(root_path_, relative, platform::Links::Follow);
      present = info && info->kind == platform::FileKind::Regular;
    }
    if (!has_md_extension(relative)) {
      attachments_.emplace_back(relative, present);
    } else if (present) {
      tree_.files.push_back({*dir, relative.filename().string()});
    } else {
      gone_.push_back(key);
    }
  }

  const NodeTree& tree() const { return tree_; }
  const std::vector<std::string>& gone() const { return gone_; }
  const std::vector<std::pair<std::filesystem::path, bool>>& attachments() const {
    return attachments_;
  }

 private:
  // The index of the file's directory in the tree, its folders entered first;
  // nothing when one of them is not a directory of its own.
  std::optional<std::uint32_t> enter_dirs(const std::string& key) {
    std::uint32_t parent = 0;
    for (std::size_t slash = key.find('/'); slash != std::string::npos;
         slash = key.find('/', slash + 1)) {
      const std::string folder = key.substr(0, slash);
      if (auto known = dirs_.find(folder); known != dirs_.end()) {
        parent = known->second;
        continue;
      }
      const std::string name = folder.substr(folder.rfind('/') + 1);
      if (name == kStateDirName) return std::nullopt;
      auto info = platform::stat_under(root_path_, folder, platform::Links::Refuse);
      if (!info || info->kind != platform::FileKind::Directory) return std::nullopt;
      const auto index = static_cast<std::uint32_t>(tree_.dirs.size());
      tree_.dirs.push_back({parent, name, info->identity, folder});
      dirs_.emplace(folder, index);
      parent = index;
    }
    return parent;
  }

  const std::filesystem::path& root_path_;
  const IndexOptions& options_;
  NodeTree tree_;
  TextMap<std::uint32_t> dirs_;  // relative path -> index in tree_.dirs
  TextSet added_;
  std::vector<std::string> gone_;
  std::vector<std::pair<std::filesystem::path, bool>> attachments_;
};

}  // namespace

Result<RefreshReport> GraphIndex::refresh_files(const std::vector<std::filesystem::path>& paths) {
  const std::int64_t started_ns = realtime_now_ns();
  std::vector<std::filesystem::path> relatives;
  relatives.reserve(paths.size());
  for (const std::filesystem::path& path : paths) {
    const std::filesystem::path full = path.is_absolute() ? path : root_path_ / path;
    std::optional<std::filesystem::path> relative = strip_root(full, root_path_);
    if (!relative) {
      return fail(LorewoodError::index("path " + display_path(full) + " is not under graph root " +
                                       display_path(root_path_)));
    }
    LW_RETURN_IF_ERROR(validate_relative_node_path(*relative));
    relatives.push_back(std::move(*relative));
  }
  auto root = platform::Directory::open(root_path_);
  if (!root) {
    return fail(LorewoodError::index("graph root " + display_path(root_path_) +
                                     " does not exist or is not a directory"));
  }
  PartialTree partial(root_path_, *root, options_);
  for (const std::filesystem::path& relative : relatives) partial.add(relative);
  // Problems are settled against every file, as by a whole refresh.
  if (options_.on_invalid == InvalidFiles::Skip)
    for (const ScanProblem& problem : maps_->problems) partial.add(problem.relative_path);

  RefreshPlan plan(*this, *root, partial.tree(), started_ns, nullptr, &partial.gone());
  plan.compare();
  plan.read();
  RefreshReport report = plan.apply({});
  if (options_.links == LinkStyle::Obsidian)
    for (const auto& [relative, exists] : partial.attachments())
      update_attachment(relative, exists);
  return report;
}

}  // namespace lorewood
