// BM25F: the lexical score of recall.
//
//   std::vector<QueryTerm> terms = query_terms(words, "which database for deploys?");
//   Bm25fAccumulator scores(words, params);
//   scores.add_terms(terms);
//   float score = scores.score(doc);
//
// For a query term t and a document d, the field counts are first blended into
// one weighted count, each field normalised by its length against the field's
// mean length:
//
//   tf(t, d) = sum over fields f of weight_f * count_f(t, d) / (1 - b_f + b_f * len_f(d) / mean_f)
//
// and the score is the sum over the query's distinct terms of
//
//   idf(t) * tf(t, d) * (k1 + 1) / (k1 + tf(t, d)),
//   idf(t) = ln(1 + (N - n_t + 0.5) / (n_t + 0.5)),
//
// with N the number of live documents and n_t those holding t. Saturating the
// blended count (rather than each field's) is what makes a word repeated in
// several fields count less than several words (Robertson and Zaragoza).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/words_index.h"

namespace lorewood {

struct Bm25fParams {
  double k1 = 1.2;
  std::array<double, kWordFieldCount> weight{};
  std::array<double, kWordFieldCount> b{};
};

// At most this many distinct terms of a question count (the first ones).
inline constexpr std::size_t kMaxQueryTerms = 32;

struct QueryTerm {
  std::string word;          // the first word of the question that gave the term, folded
  std::string term;          // the term (stemmed)
  std::uint32_t number = 0;  // in the index; kNoTerm when the index lacks it
  double idf = 0.0;
};
inline constexpr std::uint32_t kNoTermNumber = 0xFFFFFFFFu;

// The distinct terms of `question` in order of first appearance, as the index's
// analyzer makes them, with their numbers and idf.
std::vector<QueryTerm> query_terms(const WordsIndex& words, std::string_view question);

// Scores accumulated per document, term after term, in dense arrays (reused
// from one question to the next on a thread: one accumulator per thread at a
// time).
class Bm25fAccumulator {
 public:
  Bm25fAccumulator(const WordsIndex& words, const Bm25fParams& params);
  // Adds the terms' scores.
  void add_terms(const std::vector<QueryTerm>& terms);

  // The document's score; 0 when it holds none of the terms (every term that
  // a document holds adds to its score).
  float score(std::uint32_t doc) const { return scores_[doc]; }

 private:
  void add_term(std::uint32_t number, double idf);

  const WordsIndex& words_;
  const Bm25fParams& params_;
  // norm_[f][code]: the weight of one occurrence in field f of a document
  // whose length code in f is `code`.
  std::array<std::array<float, 256>, kWordFieldCount> norm_{};
  // By document; reused from one question to the next on a thread.
  std::vector<float>& scores_;
};

}  // namespace lorewood
