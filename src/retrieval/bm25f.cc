#include "retrieval/bm25f.h"

#include <algorithm>
#include <cmath>

#include "retrieval/length_code.h"
#include "text/analyzer.h"

namespace lorewood {

std::vector<QueryTerm> query_terms(const WordsIndex& words, std::string_view question) {
  std::vector<QueryTerm> terms;
  Analyzer analyzer = Analyzer::for_known(words.language());
  const double live = words.live_doc_count();
  analyzer.for_each_term(question, [&](std::string_view term, const Word& word) {
    if (terms.size() == kMaxQueryTerms) return;
    for (const QueryTerm& seen : terms)
      if (seen.term == term) return;
    QueryTerm added{std::string(word.text), std::string(term), kNoTermNumber, 0.0};
    if (std::optional<std::uint32_t> number = words.term_number(term)) {
      added.number = *number;
      const double holding = std::min<double>(words.term_doc_count(*number), live);
      added.idf = std::log(1.0 + (live - holding + 0.5) / (holding + 0.5));
    }
    terms.push_back(std::move(added));
  });
  return terms;
}

Bm25fAccumulator::Bm25fAccumulator(const WordsIndex& words, const Bm25fParams& params)
    : words_(words), params_(params) {
  for (std::size_t f = 0; f < kWordFieldCount; ++f) {
    const double mean = words.average_length(static_cast<WordField>(f));
    for (int code = 0; code < 256; ++code) {
      const double relative = mean > 0 ? code_length(static_cast<std::uint8_t>(code)) / mean : 1.0;
      const double denominator = 1.0 - params.b[f] + params.b[f] * relative;
      norm_[f][code] = static_cast<float>(params.weight[f] / std::max(denominator, 1e-6));
    }
  }
}

void Bm25fAccumulator::add_term(std::uint32_t number, double idf, std::uint32_t bit) {
  if (scores_.empty()) {
    scores_.assign(words_.doc_count(), 0.0f);
    matched_.assign(words_.doc_count(), 0);
  }
  const auto k1 = static_cast<float>(params_.k1);
  const auto weight = static_cast<float>(idf * (params_.k1 + 1.0));
  Posting posting;
  for (PostingReader reader = words_.postings(number); reader.next(posting);) {
    const DocRecord& doc = words_.doc(posting.doc);
    float tf = 0.0f;
    for (std::size_t f = 0; f < kWordFieldCount; ++f)
      if (posting.counts.count[f] != 0)
        tf += static_cast<float>(posting.counts.count[f]) * norm_[f][doc.lengths[f]];
    if (matched_[posting.doc] == 0) touched_.push_back(posting.doc);
    scores_[posting.doc] += weight * tf / (k1 + tf);
    matched_[posting.doc] |= bit;
  }
}

}  // namespace lorewood
