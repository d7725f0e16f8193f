// BM25F: the lexical score of recall.
//
//   std::vector<QueryTerm> terms = query_terms(words, "which database for deploys?");
//   std::vector<LexicalHit> hits = score_documents(words, terms, params, keep);
//
// For a query term t and a document d, the field counts are first blended into
// one weighted count, each field normalised by its length against the field's
// mean length:
//
//   tf(t, d) = sum over fields f of  weight_f * count_f(t, d) / (1 - b_f + b_f * len_f(d) / mean_f)
//
// and the score is the sum over the query's distinct terms of
//
//   idf(t) * tf(t, d) * (k1 + 1) / (k1 + tf(t, d)),   idf(t) = ln(1 + (N - n_t + 0.5) / (n_t +
//   0.5))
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

struct LexicalHit {
  std::uint32_t doc = 0;
  float score = 0;
  std::uint32_t matched = 0;  // bit k: the document holds query term k
};

// Every live document that holds a query term and passes keep(doc), with its
// score; in document order.
template <typename Keep>
std::vector<LexicalHit> score_documents(const WordsIndex& words,
                                        const std::vector<QueryTerm>& terms,
                                        const Bm25fParams& params, const Keep& keep);

// ---- implementation ----

// Weighted counts are accumulated per document in dense arrays.
class Bm25fAccumulator {
 public:
  Bm25fAccumulator(const WordsIndex& words, const Bm25fParams& params);
  void add_term(std::uint32_t number, double idf, std::uint32_t bit);
  template <typename Keep>
  std::vector<LexicalHit> hits(const Keep& keep) const {
    std::vector<LexicalHit> out;
    out.reserve(touched_.size());
    for (std::uint32_t doc : touched_)
      if (!words_.doc(doc).removed() && keep(doc))
        out.push_back({doc, scores_[doc], matched_[doc]});
    return out;
  }

 private:
  const WordsIndex& words_;
  const Bm25fParams& params_;
  // norm_[f][code]: the weight of one occurrence in field f of a document
  // whose length code in f is `code`.
  std::array<std::array<float, 256>, kWordFieldCount> norm_{};
  std::vector<float> scores_;
  std::vector<std::uint32_t> matched_;
  std::vector<std::uint32_t> touched_;
};

template <typename Keep>
std::vector<LexicalHit> score_documents(const WordsIndex& words,
                                        const std::vector<QueryTerm>& terms,
                                        const Bm25fParams& params, const Keep& keep) {
  Bm25fAccumulator accumulator(words, params);
  for (std::size_t k = 0; k < terms.size(); ++k)
    if (terms[k].number != kNoTermNumber)
      accumulator.add_term(terms[k].number, terms[k].idf, 1u << k);
  return accumulator.hits(keep);
}

}  // namespace lorewood
