/*
 * Runs a hybrid search. One parallel walk over the index filters each entry and sets its lexical,
 * semantic and graph signals and its partial score. first_hybrid_candidates_batched then picks the
 * results, calling back to read file times and add recency only for candidates that could still
 * rank. When the keyword index narrows the query, lexical signals are computed up front for that
 * subset, so the walk reads no search texts. Both public entry points share hybrid_search and
 * differ only in whether that index is used.
 */
#include "query/hybrid_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "error/display_path.h"
#include "index/entry_walk.h"
#include "platform/parallel.h"
#include "query/field_scoring.h"
#include "query/folded_text.h"
#include "query/graph_closeness.h"
#include "query/hybrid_ranking.h"
#include "query/keyword_candidates.h"
#include "query/modified_time.h"
#include "query/tags.h"

namespace lorewood {

namespace {

// Half-lives below this are raised to it, so the exponent in recency never divides by zero or by a
// negative number.
constexpr double kMinHalfLifeDays = 0.01;
constexpr double kSecondsPerDay = 86400.0;
// Recency at or above this adds the "recent memory" reason. With the default 30-day half-life,
// that means files at most 30 days old, since 2^(-age/half-life) >= 0.5 exactly when the age is at
// most the half-life.
constexpr double kRecentThreshold = 0.5;
// Reading a file's time costs a system call: a thread is worth starting for
// a few hundred of them.
constexpr std::size_t kTimesPerPart = 512;
// This is the number of time readers requested and the cap on parts per batch, so every part index
// used in complete_batch stays below it.
constexpr std::size_t kMaxTimeParts = 8;

std::int64_t reference_time(const HybridQueryOptions& options) {
  if (options.as_of_unix) return *options.as_of_unix;
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

double half_life_seconds(double days) {
  // Written so that a NaN falls to the minimum too.
  return (days >= kMinHalfLifeDays ? days : kMinHalfLifeDays) * kSecondsPerDay;
}

// Clamped to 0..1; a NaN stays a NaN.
double unit_clamp(double value) {
  if (value < 0.0) return 0.0;
  if (value > 1.0) return 1.0;
  return value;
}

double recency(std::optional<std::int64_t> modified, std::int64_t reference, double half_life) {
  // A file without a known time gets no recency, and so never the "recent memory" reason.
  if (!modified) return 0.0;
  // Computed wide: the reference time may be any 64-bit value.
  const __int128 age = static_cast<__int128>(reference) - *modified;
  // Files dated at or after the reference count as fully recent. Example: with a 30-day half-life,
  // an age of 60 days gives 2^-2 = 0.25.
  if (age <= 0) return 1.0;
  return std::min(std::exp2(-static_cast<double>(age) / half_life), 1.0);
}

// The filters, in their fixed order; none needs the file system.
class HybridFilter {
 public:
  HybridFilter(const HybridQueryOptions& options, const EntryIndexes& derived,
               std::int64_t reference)
      : options_(options), derived_(derived), tags_(options.tags), reference_(reference) {
    // A long list of types is hashed, so that the filter stays cheap per entry.
    if (options.node_types.size() > kLinearTypeLimit)
      type_set_.insert(options.node_types.begin(), options.node_types.end());
  }

  // The conditions short-circuit from left to right, so an entry of the wrong type skips the
  // supersession lookup and tag matching.
  bool passes(const std::string& id, const NodeIndexEntry& entry) const {
    const SearchFields& fields = entry.search;
    return type_passes(entry.metadata.node_type) &&
           (options_.include_suppressed || !fields.suppressed) &&
           (options_.include_superseded || !derived_.is_superseded(id)) &&
           tags_.matches_folded(fields.folded_tags) && project_passes(fields) &&
           valid_at_reference(fields);
  }

 private:
  bool type_passes(const std::string& type) const {
    const std::vector<std::string>& types = options_.node_types;
    if (types.empty()) return true;
    if (!type_set_.empty()) return type_set_.contains(type);
    return std::find(types.begin(), types.end(), type) != types.end();
  }

  // A node without a project is visible in every project.
  bool project_passes(const SearchFields& fields) const {
    if (!options_.project) return true;
    std::optional<std::string_view> own = fields.project();
    return !own || *own == *options_.project;
  }

  bool valid_at_reference(const SearchFields& fields) const {
    // The window is half-open: valid_from equal to the reference passes, but valid_until equal to
    // the reference fails (reference 100 with valid_until 100 is left out).
    if (fields.valid_from && *fields.valid_from > reference_) return false;
    return !fields.valid_until || *fields.valid_until > reference_;
  }

  static constexpr std::size_t kLinearTypeLimit = 8;

  const HybridQueryOptions& options_;
  const EntryIndexes& derived_;
  TextSet type_set_;
  TagFilter tags_;
  std::int64_t reference_;
};

std::vector<std::string> reasons_for(const HybridSignals& s) {
  std::vector<std::string> reasons;
  if (s.lexical > 0) reasons.emplace_back("lexical match");
  if (s.semantic > 0) reasons.emplace_back("semantic match");
  if (s.graph > 0) reasons.emplace_back("graph relationship");
  if (s.recency >= kRecentThreshold) reasons.emplace_back("recent memory");
  return reasons;
}

// The result holds its own strings, so it no longer views the candidate's id or the index entry.
HybridSearchResult to_result(const HybridCandidate& c) {
  const std::optional<std::string_view> canonical = c.entry->search.canonical_id();
  return HybridSearchResult{
      .id = *c.id,
      .node_type = c.entry->metadata.node_type,
      .relative_path = display_path(c.entry->relative_path),
      .score = c.score,
      .signals = {{"graph", c.signals.graph},
                  {"lexical", c.signals.lexical},
                  {"recency", c.signals.recency},
                  {"semantic", c.signals.semantic}},
      .reasons = reasons_for(c.signals),
      .summary = std::string(c.entry->summary()),
      .modified_unix = c.modified,
      .canonical_id = canonical ? std::string(*canonical) : *c.id,
  };
}

// An empty score map returns early, which spares a hash lookup for every walked id.
double semantic_signal(const HybridQueryOptions& options, const std::string& id) {
  if (options.semantic_scores.empty()) return 0.0;
  auto found = options.semantic_scores.find(id);
  return found == options.semantic_scores.end() ? 0.0 : unit_clamp(found->second);
}

}  // namespace

// Collects the target of every entry that names one; a target named by several entries is held
// once.
TextSet superseded_ids(const GraphIndex& index) {
  TextSet superseded;
  EntryWalk(index).for_each(0, [&](const std::string&, const NodeIndexEntry& entry) {
    if (auto target = entry.search.supersedes()) superseded.emplace(*target);
  });
  return superseded;
}

namespace {

using LexicalSignals = std::unordered_map<const NodeIndexEntry*, double>;

// The lexical signal of the entries that match the query, when the keyword
// index narrows it down; nullopt when every entry must be scored.
std::optional<LexicalSignals> indexed_lexical_signals(const GraphIndex& index,
                                                      const FoldedPattern& query,
                                                      const FieldScorer& scorer) {
  if (query.empty()) return std::nullopt;
  std::optional<std::vector<const NodeIndexEntry*>> candidates = keyword_candidates(index, query);
  if (!candidates) return std::nullopt;
  LexicalSignals signals;
  // Only positive scores are stored, so a missing entry in the walk means a lexical signal of 0.
  // Scores are divided by kIdWeight and clamped: a field score of 15 against a weight of 30 gives
  // 0.5.
  for (const NodeIndexEntry* entry : *candidates)
    if (const std::int32_t score = scorer.score(*entry).score; score > 0)
      signals.emplace(entry, unit_clamp(score / static_cast<double>(kIdWeight)));
  return signals;
}

std::vector<HybridSearchResult> hybrid_search(const GraphIndex& index,
                                              const HybridQueryOptions& options,
                                              bool use_keyword_index) {
  // The reference time is fixed once, so the validity filter and recency use the same instant.
  const std::int64_t reference = reference_time(options);
  const FoldedPattern query(fold_ascii(options.query.value_or("")));
  const EntryWalk walk(index);
  const GraphCloseness closeness = graph_closeness(index, options.seed_ids);
  const double half_life = half_life_seconds(options.recency_half_life_days);
  const HybridFilter filter(options, index.derived(), reference);
  const FieldScorer scorer(query);
  const std::optional<LexicalSignals> indexed =
      use_keyword_index ? indexed_lexical_signals(index, query, scorer) : std::nullopt;
  // Without the index, every entry is scored here. An empty map means no entry can match, so 0 is
  // returned without hashing.
  auto lexical_signal = [&](const NodeIndexEntry& entry) {
    if (!indexed) return unit_clamp(scorer.score(entry).score / static_cast<double>(kIdWeight));
    if (indexed->empty()) return 0.0;
    auto found = indexed->find(&entry);
    return found == indexed->end() ? 0.0 : found->second;
  };

  std::vector<std::vector<HybridCandidate>> found(walk.parts());
  // Search texts and bodies are loaded only when the walk itself must score the query; neither an
  // empty query nor indexed signals needs them.
  const std::uint8_t reads = query.empty() || indexed ? 0 : kReadsSearchTexts | kReadsBody;
  walk.for_each_in_parts(reads, [&](std::size_t part, const std::string& id,
                                    const NodeIndexEntry& entry) {
    if (!filter.passes(id, entry)) return;
    HybridSignals s;
    s.semantic = semantic_signal(options, id);
    s.graph = closeness.size() == 0 ? 0.0 : closeness.value(id);
    // With an empty query no lexical signal can lift an entry, so one without a semantic or graph
    // signal is dropped.
    if (query.empty() && s.semantic == 0.0 && s.graph == 0.0) return;
    if (!query.empty()) s.lexical = lexical_signal(entry);
    const double partial = s.lexical * options.lexical_weight +
                           s.semantic * options.semantic_weight + s.graph * options.graph_weight;
    // Each part appends to its own vector, so the parallel walk needs no lock; join_parts merges
    // the vectors afterwards.
    found[part].push_back(HybridCandidate{&id, &entry, s, partial, 0.0, std::nullopt});
  });
  std::vector<HybridCandidate> candidates = join_parts(found);

  // The times of a batch are read on several threads when it is large.
  std::vector<ModifiedTimeReader> modified_time =
      modified_time_readers(index.root_path(), kMaxTimeParts);
  auto complete_batch = [&](HybridBatch batch) {
    const std::size_t parts =
        std::min(kMaxTimeParts, platform::useful_threads(batch.size(), kTimesPerPart));
    platform::run_parts(parts, [&](std::size_t part) {
      // The batch is split evenly: with 1000 candidates and 2 parts, part 0 takes 0..499 and part
      // 1 takes 500..999. Each part reads with its own reader, modified_time[part].
      const std::size_t end = batch.size() * (part + 1) / parts;
      for (std::size_t k = batch.size() * part / parts; k < end; ++k) {
        HybridCandidate& c = *batch[k];
        c.modified = modified_time[part](c.entry->relative_path);
        c.signals.recency = recency(c.modified, reference, half_life);
        c.score = c.partial + c.signals.recency * options.recency_weight;
      }
    });
  };
  const std::uint64_t limit = options.limit == 0 ? kDefaultHybridLimit : options.limit;
  // The same recency_weight that complete_batch adds to scores gives the selection its upper
  // bounds, so the bounds hold for every completed score.
  std::vector<HybridCandidate> first = first_hybrid_candidates_batched(
      std::move(candidates), limit, options.recency_weight, complete_batch);
  std::vector<HybridSearchResult> results;
  results.reserve(first.size());
  for (const HybridCandidate& c : first) results.push_back(to_result(c));
  return results;
}

}  // namespace

std::vector<HybridSearchResult> hybrid_search_index(const GraphIndex& index,
                                                    const HybridQueryOptions& options) {
  return hybrid_search(index, options, /*use_keyword_index=*/true);
}

std::vector<HybridSearchResult> hybrid_search_every_entry(const GraphIndex& index,
                                                          const HybridQueryOptions& options) {
  return hybrid_search(index, options, /*use_keyword_index=*/false);
}

}  // namespace lorewood
