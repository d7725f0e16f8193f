/*
 * Checks how the analyzer turns text into index terms: English stems and drops stop words, "none"
 * passes words through, other languages stem but keep stop words, overlong words are skipped, and
 * language names are matched exactly. terms_of collects every emitted term in order.
 */
#include "text/analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorewood {
namespace {

std::vector<std::string> terms_of(std::string_view language, std::string_view text) {
  std::optional<Analyzer> analyzer = Analyzer::create(language);
  EXPECT_TRUE(analyzer);
  std::vector<std::string> terms;
  // Only the term text is kept; the Word passed alongside it is ignored.
  analyzer->for_each_term(text,
                          [&](std::string_view term, const Word&) { terms.emplace_back(term); });
  return terms;
}

TEST(Analyzer, EnglishStemsAndDropsStopWords) {
  EXPECT_EQ(terms_of("english", "The runners were running to Caroline's databases"),
            (std::vector<std::string>{"runner", "run", "carolin", "databas"}));
}

TEST(Analyzer, NoneKeepsEveryWord) {
  EXPECT_EQ(terms_of("none", "The runners were running"),
            (std::vector<std::string>{"the", "runners", "were", "running"}));
}

TEST(Analyzer, OtherLanguagesStemWithoutStopWords) {
  EXPECT_EQ(terms_of("french", "les continuellement"),
            (std::vector<std::string>{"le", "continuel"}));
  // A short code works like a full name, and the stop word that English would drop survives here.
  EXPECT_EQ(terms_of("de", "die H\u00E4user"), (std::vector<std::string>{"die", "haus"}));
}

TEST(Analyzer, SkipsWordsTooLongToIndex) {
  // One byte over kMaxTermBytes is enough for the word to vanish entirely rather than be cut
  // short.
  const std::string blob(kMaxTermBytes + 1, 'a');
  EXPECT_EQ(terms_of("english", "key " + blob), (std::vector<std::string>{"key"}));
}

TEST(Analyzer, KnowsWhichLanguagesExist) {
  EXPECT_TRUE(is_known_language("english"));
  EXPECT_TRUE(is_known_language("none"));
  EXPECT_TRUE(is_known_language("fr"));
  EXPECT_FALSE(is_known_language("klingon"));
  // Names are case-sensitive; only the lower-case form is known.
  EXPECT_FALSE(is_known_language("English"));
  EXPECT_FALSE(Analyzer::create("klingon"));
}

}  // namespace
}  // namespace lorewood
