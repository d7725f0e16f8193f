// The passage of a body that best matches a question: the window of at most
// kSnippetChars characters that holds the most of the question's terms
// (weighted by their idf, each term counted once), started a little before its
// first match and cut at word boundaries. White space runs become one space;
// "…" marks text cut at either end. A body without any of the terms gives its
// beginning.
//
//   TermMatcher matcher(terms, analyzer);
//   std::string passage = best_passage(body, matcher);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/seeded_hash.h"
#include "retrieval/bm25f.h"
#include "text/analyzer.h"

namespace lorewood {

inline constexpr std::size_t kSnippetChars = 240;

// Which term of a question a folded word gives, if any. Each distinct word is
// analysed (stop words, stemming) once, however many texts it is asked about.
class TermMatcher {
 public:
  // Both must outlive the matcher.
  TermMatcher(const std::vector<QueryTerm>& terms, Analyzer& analyzer)
      : terms_(terms), analyzer_(analyzer) {}

  const std::vector<QueryTerm>& terms() const { return terms_; }
  // The index in terms() of the word's term, or -1.
  int match(std::string_view folded_word);

 private:
  const std::vector<QueryTerm>& terms_;
  Analyzer& analyzer_;
  TextMap<int> seen_;
};

// The passage; when `found` is given, found[k] is set for each term k that
// occurs in the body.
std::string best_passage(std::string_view body, TermMatcher& matcher,
                         std::vector<bool>* found = nullptr, std::size_t max_chars = kSnippetChars);

}  // namespace lorewood
