// The passage of a body that best matches a question: the window of at most
// kSnippetChars characters that holds the most of the question's terms
// (weighted by their idf, each term counted once), started a little before its
// first match and cut at word boundaries. White space runs become one space;
// "…" marks text cut at either end. A body without any of the terms gives its
// beginning.
//
//   std::string passage = best_passage(body, terms, analyzer);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/bm25f.h"
#include "text/analyzer.h"

namespace lorewood {

inline constexpr std::size_t kSnippetChars = 240;

std::string best_passage(std::string_view body, const std::vector<QueryTerm>& terms,
                         Analyzer& analyzer, std::size_t max_chars = kSnippetChars);

}  // namespace lorewood
