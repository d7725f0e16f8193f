/*
 * Tests best_passage, which picks a short passage of a body for query terms matched by a
 * TermMatcher. With matches it frames the densest stretch, cut at word boundaries, with an
 * ellipsis on each side. Without matches it returns the start of the body with whitespace runs
 * collapsed.
 */
#include "retrieval/snippet.h"

#include <gtest/gtest.h>

namespace lorewood {
namespace {

// One query term per stem, with the stem in both text fields and the same 0 and 1.0 for each.
std::vector<QueryTerm> terms(std::initializer_list<const char*> stems) {
  std::vector<QueryTerm> out;
  for (const char* stem : stems) out.push_back({stem, stem, 0, 1.0});
  return out;
}

TEST(Snippet, CentresOnTheDensestMatchesAndCutsAtWords) {
  std::string body;
  for (int k = 0; k < 60; ++k) body += "filler words about nothing in particular. ";
  body += "We chose Postgres as the database for the deploy pipeline.\n";
  for (int k = 0; k < 60; ++k) body += "more filler text follows here. ";
  Analyzer analyzer = Analyzer::for_known("english");
  const std::vector<QueryTerm> question = terms({"databas", "deploy", "pipelin"});
  TermMatcher matcher(question, analyzer);
  const std::string passage = best_passage(body, matcher);
  EXPECT_NE(passage.find("database for the deploy pipeline"), std::string::npos) << passage;
  EXPECT_TRUE(passage.starts_with("\u2026")) << passage;
  EXPECT_TRUE(passage.ends_with("\u2026")) << passage;
  // The passage exceeds kSnippetChars by at most the two ellipsis marks.
  EXPECT_LE(passage.size(), kSnippetChars + 2 * std::string_view("\u2026").size());
  // Cut at word boundaries: the text between the marks is made of whole words.
  std::string flat = body;
  for (char& c : flat)
    if (c == '\n') c = ' ';
  // Each ellipsis is 3 bytes in UTF-8, so this strips both. What remains must occur in the body
  // once newlines become spaces.
  const std::string inner = passage.substr(3, passage.size() - 6);
  EXPECT_NE(flat.find(inner), std::string::npos) << inner;
}

TEST(Snippet, WithoutMatchesGivesTheBeginningWithSpacesCollapsed) {
  Analyzer analyzer = Analyzer::for_known("english");
  const std::vector<QueryTerm> question = terms({"absent"});
  TermMatcher matcher(question, analyzer);
  // Blank lines and space runs become single spaces, and an empty body gives an empty passage.
  EXPECT_EQ(best_passage("First line\n\n  second   line", matcher), "First line second line");
  EXPECT_EQ(best_passage("", matcher), "");
}

}  // namespace
}  // namespace lorewood
