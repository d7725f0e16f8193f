// The defaults of recall's ranking, in one place.
//
// How they were chosen: on the development half of LoCoMo (five long
// conversations, a node per turn, 760 questions in categories 1-4, measured
// with ../shared/bench/locomo_recall.py, words alone and with all-MiniLM-L6-v2
// vectors) and on 34 questions written for the three Markdown corpora of
// ../shared/corpora (documentation pages and outlines, where titles and long
// pages matter more than in conversation turns). One value at a time moved on
// a coarse grid; nothing was fitted to single questions. Where the two data
// sets pulled apart (body length normalisation: LoCoMo's short turns prefer
// b = 0.2 and k1 = 0.9, the documentation b = 0.6 and k1 = 1.6), the value in
// between costs each less than a point (LoCoMo recall@5) or one question.
// Dividing the semantic signal by the best among the candidates beat using
// the raw cosine (+1 point at 10 and 25 with vectors) and beat reciprocal rank
// fusion (-6 points at 5). Recency only breaks near ties: at 0.02, with "now"
// a day after the conversations, LoCoMo moves by 0.2 points at most against no
// recency at all.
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
  // Blend of the signals, each between 0 and 1: lexical and semantic are
  // divided by the best of the question's candidates.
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
