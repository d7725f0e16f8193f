// Recall: the nodes that answer a question, best first, each explained.
//
//   RecallOptions options;
//   options.query = "which database did we choose for the deploy pipeline?";
//   options.node_types = {"decision"};
//   Result<std::vector<RecallHit>> hits = recall_index(index, options);
//
// Four signals, each between 0 and 1 and normalised per question, are blended
// (recall_tuning.h): lexical (BM25F over the words index, retrieval/bm25f.h),
// semantic (the cosine of the question's vector with the node's stored vector,
// or the caller's score), each divided by the best among the candidates,
// graph (closeness to `seed_ids`, query/graph_closeness.h) and recency (half
// each half-life). A question equal to a node's title or id, once both are
// folded, puts that node first. Nodes are filtered as hybrid search filters
// them (types, suppression, supersession, tags, project, validity at the
// reference time), except that a validity bound written as a plain date
// (2026-01-05) counts from midnight UTC of that day.
//
// Only nodes with a signal beyond recency are returned: a node that matches
// neither the words, nor the vector, nor the graph, nor the caller's scores is
// never used to fill the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/lorewood_error.h"
#include "index/graph_index.h"
#include "platform/seeded_hash.h"

namespace lorewood {

struct RecallOptions {
  std::string query;
  // The most results; 0 means kDefaultRecallLimit.
  std::uint64_t limit = 10;
  // When not empty, a node's type must equal one of these.
  std::vector<std::string> node_types;
  // Tags every result must carry (query/tags.h).
  std::vector<std::string> tags;
  // When present: nodes of this project, or of no project.
  std::optional<std::string> project;
  std::vector<std::string> seed_ids;
  // The question's vector, compared with the vectors stored for `vector_model`
  // (which must then be given, and have vectors of the same dimension).
  std::optional<std::vector<float>> query_vector;
  std::optional<std::string> vector_model;
  // Semantic similarity per node id, computed by the caller; clamped to 0..1.
  // Where a stored vector also gives one, the larger counts.
  TextMap<double> semantic_scores;
  // The reference time for validity and recency; absent means now.
  std::optional<std::int64_t> as_of_unix;
  bool include_suppressed = false;
  bool include_superseded = false;
};

inline constexpr std::uint64_t kDefaultRecallLimit = 10;

struct RecallSignals {
  double lexical = 0, semantic = 0, graph = 0, recency = 0;
};

struct RecallHit {
  std::string id;
  std::string node_type;
  std::string relative_path;  // display form
  double score = 0;
  RecallSignals signals;
  // In this order, each when it applies: "exact title", "lexical match",
  // "semantic match", "graph relationship", "recent memory".
  std::vector<std::string> reasons;
  // The question's words (folded) whose terms the node holds, in question order.
  std::vector<std::string> matched_terms;
  std::string snippet;
  std::string summary;
  std::optional<std::int64_t> modified_unix;
  std::string canonical_id;
};

// The best `limit` nodes for the question, ordered by score descending, then
// newer file, then id. Fails only on a query vector that does not fit:
// given without `vector_model`, or of another dimension than the model's.
Result<std::vector<RecallHit>> recall_index(const GraphIndex& index, const RecallOptions& options);

}  // namespace lorewood
