// Ranking of hybrid search candidates, reading file times only where the
// outcome depends on them.
//
// A candidate's score is `partial + recency * recency_weight`, where `partial`
// (lexical, semantic and graph signals, weighted) needs no file system and
// recency needs the node file's modification time. Recency lies between 0 and
// 1 and is added last, so `partial` and `partial + recency_weight` bound the
// score from below and above (for a finite, non-negative weight). A candidate
// whose upper bound is below the score of `limit` others cannot be among the
// results, and its time is never read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "index/graph_index.h"

namespace lorewood {

struct HybridSignals {
  double lexical = 0, semantic = 0, graph = 0, recency = 0;
};

struct HybridCandidate {
  const std::string* id;
  const NodeIndexEntry* entry;
  HybridSignals signals;
  double partial = 0;  // the weighted signals other than recency
  double score = 0;    // set by the completion
  std::optional<std::int64_t> modified;
};

// The result order: score descending by IEEE 754 totalOrder (a positive NaN
// first), then the newer file, then the id ascending.
bool hybrid_ranks_before(const HybridCandidate& a, const HybridCandidate& b);

// A key whose signed order is the IEEE 754 totalOrder of the doubles.
std::int64_t total_order_key(double value);

// The first `limit` candidates in result order. `complete` reads a
// candidate's time and sets its recency and score; it runs on every candidate
// that could be among the first `limit` (on all of them when the weight gives
// no bound).
std::vector<HybridCandidate> first_hybrid_candidates(
    std::vector<HybridCandidate> candidates, std::uint64_t limit, double recency_weight,
    const std::function<void(HybridCandidate&)>& complete);

// The same, completing candidates in batches: `complete_batch` completes
// every candidate it is given (it may do so on several threads). Batches
// start at `limit` candidates and double, so that a query whose first results
// stand out reads few times and one that must read many reads them together.
// A batch may complete a few candidates that the one-by-one selection would
// have skipped; the results are the same.
using HybridBatch = std::span<HybridCandidate* const>;
std::vector<HybridCandidate> first_hybrid_candidates_batched(
    std::vector<HybridCandidate> candidates, std::uint64_t limit, double recency_weight,
    const std::function<void(HybridBatch)>& complete_batch);

}  // namespace lorewood
