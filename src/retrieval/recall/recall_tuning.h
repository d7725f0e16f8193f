// The defaults of recall's ranking, in one place.
//
// How they were chosen: on the development half of LoCoMo (five long
// conversations, one node per turn, 762 questions in categories 1-4) with
// bench/../shared/bench/locomo_recall.py, checked against small question sets
// written for the three Markdown corpora of ../shared/corpora (documentation
// pages, outlines, templates), where titles and headings carry more weight
// than in conversation turns. Each value was moved on a coarse grid, one at a
// time, and kept where the figures stopped improving; nothing was fitted to
// individual questions.
#pragma once

#include <cstddef>

#include "retrieval/bm25f.h"

namespace lorewood {

struct RecallTuning {
  // BM25F, per field: title, tags, body, frontmatter strings, link texts.
  Bm25fParams bm25f{
      .k1 = 1.2,
      .weight = {3.0, 2.0, 1.0, 1.0, 1.0},
      .b = {0.3, 0.0, 0.4, 0.3, 0.3},
  };
  // Blend of the normalised signals.
  double lexical_weight = 0.5;
  double semantic_weight = 0.5;
  double graph_weight = 0.15;
  double recency_weight = 0.02;
  double recency_half_life_days = 30.0;
  // Added for a question equal to the node's title or id: above any blend.
  double exact_title_bonus = 2.0;
  // Candidates taken from each list before blending (the best by that signal
  // alone), at least this many and at least `candidates_per_result` times the
  // limit; more are taken when filters leave too few results.
  std::size_t min_candidates = 200;
  std::size_t candidates_per_result = 20;
};

inline constexpr RecallTuning kRecallTuning{};

}  // namespace lorewood
