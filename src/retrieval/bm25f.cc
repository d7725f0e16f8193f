/*
 * Computes BM25F scores. query_terms turns a question into distinct stemmed terms with their index
 * numbers and idf, and a Bm25fAccumulator adds each known term's share to a per-document score
 * array. The constructor precomputes, per field and length code, the normalised weight of one
 * occurrence, so a postings scan needs only lookups and a few multiplications. Scores live in a
 * thread-local buffer that each new accumulator clears.
 */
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
    // Once 32 distinct terms are held, every later term is skipped; a repeated term is skipped
    // too, so each counts once.
    if (terms.size() == kMaxQueryTerms) return;
    for (const QueryTerm& seen : terms)
      if (seen.term == term) return;
    // A term the index lacks keeps kNoTermNumber and idf 0, and add_terms skips it.
    QueryTerm added{std::string(word.text), std::string(term), kNoTermNumber, 0.0};
    if (std::optional<std::uint32_t> number = words.term_number(term)) {
      added.number = *number;
      // Keeping n_t at most N keeps the log's argument above 1; for N = 100 and n_t = 10, idf =
      // ln(1 + 90.5 / 10.5) ≈ 2.26.
      const double holding = std::min<double>(words.term_doc_count(*number), live);
      added.idf = std::log(1.0 + (live - holding + 0.5) / (holding + 0.5));
    }
    terms.push_back(std::move(added));
  });
  return terms;
}

namespace {

std::vector<float>& score_buffer() {
  thread_local std::vector<float> scores;
  return scores;
}

}  // namespace

Bm25fAccumulator::Bm25fAccumulator(const WordsIndex& words, const Bm25fParams& params)
    : words_(words), params_(params), scores_(score_buffer()) {
  scores_.assign(words.doc_count(), 0.0f);
  for (std::size_t f = 0; f < kWordFieldCount; ++f) {
    const double mean = words.average_length(static_cast<WordField>(f));
    for (int code = 0; code < 256; ++code) {
      // With a mean of 0 the relative length is 1, so one occurrence weighs just the field weight.
      const double relative = mean > 0 ? code_length(static_cast<std::uint8_t>(code)) / mean : 1.0;
      const double denominator = 1.0 - params.b[f] + params.b[f] * relative;
      // The floor keeps the division finite where the denominator is zero or negative.
      norm_[f][code] = static_cast<float>(params.weight[f] / std::max(denominator, 1e-6));
    }
  }
}

void Bm25fAccumulator::add_terms(const std::vector<QueryTerm>& terms) {
  for (std::size_t k = 0; k < terms.size(); ++k)
    if (terms[k].number != kNoTermNumber) add_term(terms[k].number, terms[k].idf);
}

void Bm25fAccumulator::add_term(std::uint32_t number, double idf) {
  const auto k1 = static_cast<float>(params_.k1);
  const auto weight = static_cast<float>(idf * (params_.k1 + 1.0));
  const std::uint8_t* body_lengths = words_.length_codes(kBodyField).data();
  // The score of a posting in the body only, by count (up to kTabledCounts)
  // and body length code: the common postings cost a lookup.
  constexpr std::uint32_t kTabledCounts = 8;
  // Row 0 is never filled or read; rows 1 to 8 hold the saturated score for that count per body
  // length code.
  std::array<std::array<float, 256>, kTabledCounts + 1> body_scores;
  for (std::uint32_t count = 1; count <= kTabledCounts; ++count) {
    for (std::size_t code = 0; code < 256; ++code) {
      const float tf = static_cast<float>(count) * norm_[kBodyField][code];
      body_scores[count][code] = weight * tf / (k1 + tf);
    }
  }
  const std::array<float, 256>& simple = body_scores[1];
  float* scores = scores_.data();
  // Body-only postings with count one, body-only postings with a count, and multi-field postings
  // each take their own callback; multi-field counts are blended before one saturation.
  words_.postings(number).scan(
      [&](std::uint32_t doc) { scores[doc] += simple[body_lengths[doc]]; },
      [&](std::uint32_t doc, std::uint32_t count) {
        if (count <= kTabledCounts) {
          scores[doc] += body_scores[count][body_lengths[doc]];
          return;
        }
        const float tf = static_cast<float>(count) * norm_[kBodyField][body_lengths[doc]];
        scores[doc] += weight * tf / (k1 + tf);
      },
      [&](std::uint32_t doc, const FieldCounts& counts) {
        float tf = 0.0f;
        for (std::size_t f = 0; f < kWordFieldCount; ++f)
          if (counts.count[f] != 0)
            tf += static_cast<float>(counts.count[f]) *
                  norm_[f][words_.length_codes(static_cast<WordField>(f))[doc]];
        scores[doc] += weight * tf / (k1 + tf);
      });
}

}  // namespace lorewood
