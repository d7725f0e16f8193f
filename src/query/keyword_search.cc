#include "query/keyword_search.h"

#include <algorithm>

#include "error/display_path.h"
#include "index/entry_walk.h"
#include "query/field_scoring.h"
#include "query/folded_text.h"
#include "query/keyword_candidates.h"
#include "query/modified_time.h"
#include "query/result_order.h"
#include "query/tags.h"

namespace lorewood {

namespace {

// A candidate of the keyword index costs a file time when it matches, so few
// of them are worth a thread.
constexpr std::size_t kCandidatesPerPart = 512;

struct Candidate {
  const std::string* id;
  const NodeIndexEntry* entry;
  FieldScore fields;
  std::optional<std::int64_t> modified;
};

bool ranks_before(const Candidate& a, const Candidate& b) {
  if (a.fields.score != b.fields.score) return a.fields.score > b.fields.score;
  return newer_then_id_before(a.modified, *a.id, b.modified, *b.id);
}

// The filters that need no file system, in their fixed order.
class EntryFilter {
 public:
  explicit EntryFilter(const QueryOptions& options) : options_(options), tags_(options.tags) {}

  bool passes(const NodeIndexEntry& entry) const {
    if (options_.node_type && entry.metadata.node_type != *options_.node_type) return false;
    if (!options_.include_suppressed && entry.search.suppressed) return false;
    return tags_.matches_folded(entry.search.folded_tags);
  }

 private:
  const QueryOptions& options_;
  TagFilter tags_;
};

SearchResult to_result(const Candidate& c, bool empty_query) {
  return SearchResult{
      .id = *c.id,
      .node_type = c.entry->metadata.node_type,
      .relative_path = display_path(c.entry->relative_path),
      .score = c.fields.score,
      .matched = empty_query ? std::vector<std::string>{"all"} : label_names(c.fields.labels),
      .summary = std::string(c.entry->summary()),
      .modified_unix = c.modified,
  };
}

// Filters, scores and orders the entries of `walk` (all of the index's, or
// a superset of those whose fields contain the query).
std::vector<SearchResult> search_walk(const GraphIndex& index, const QueryOptions& options,
                                      const FoldedPattern& query, const EntryWalk& walk) {
  const std::uint64_t limit = options.limit == 0 ? kDefaultSearchLimit : options.limit;
  const EntryFilter filter(options);
  const FieldScorer scorer(query);

  // Scoring runs before the time is read: both only drop entries, so the order
  // does not change the outcome, and a time is then read for hits only.
  std::vector<std::vector<Candidate>> found(walk.parts());
  std::vector<ModifiedTimeReader> modified_time =
      modified_time_readers(index.root_path(), walk.parts());
  const std::uint8_t reads = query.empty() ? 0 : kReadsSearchTexts | kReadsBody;
  walk.for_each_in_parts(
      reads, [&](std::size_t part, const std::string& id, const NodeIndexEntry& entry) {
        if (!filter.passes(entry)) return;
        FieldScore fields{1, 0};
        if (!query.empty()) {
          fields = scorer.score(entry);
          if (fields.score <= 0) return;
        }
        std::optional<std::int64_t> modified = modified_time[part](entry.relative_path);
        if (options.modified_since_unix && !(modified && *modified > *options.modified_since_unix))
          return;
        found[part].push_back(Candidate{&id, &entry, fields, modified});
      });
  std::vector<Candidate> candidates = join_parts(found);

  std::size_t kept = keep_first(candidates, limit, ranks_before);
  std::vector<SearchResult> results;
  results.reserve(kept);
  for (std::size_t k = 0; k < kept; ++k) results.push_back(to_result(candidates[k], query.empty()));
  return results;
}

}  // namespace

std::vector<SearchResult> search_index(const GraphIndex& index, const QueryOptions& options) {
  const FoldedPattern query(fold_ascii(options.query.value_or("")));
  // Only the entries the keyword index names can score, when it names any.
  if (std::optional<std::vector<const NodeIndexEntry*>> narrowed = keyword_candidates(index, query))
    return search_walk(index, options, query, EntryWalk(*narrowed, kCandidatesPerPart));
  return search_walk(index, options, query, EntryWalk(index));
}

std::vector<SearchResult> search_every_entry(const GraphIndex& index, const QueryOptions& options) {
  const FoldedPattern query(fold_ascii(options.query.value_or("")));
  return search_walk(index, options, query, EntryWalk(index));
}

}  // namespace lorewood
