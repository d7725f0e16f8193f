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

}  // namespace lorewood
