/*
 * Checks how WordCursor splits text into words: folding to lower case and one Unicode form,
 * apostrophes, ideographs one at a time, invalid UTF-8 acting as a separator, and the byte offsets
 * it reports. words_of drains a cursor by calling next until it returns false, keeping the folded
 * text of each word, and the table cases all run through it.
 */
#include "text/word_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorewood {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  WordCursor cursor(text);
  // One Word is reused; each call to next overwrites it.
  Word word;
  while (cursor.next(word)) words.emplace_back(word.text);
  return words;
}

struct WordCase {
  const char* name;
  std::string text;
  std::vector<std::string> words;
};

class WordCursorCases : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordCursorCases, SplitsAndFolds) { EXPECT_EQ(words_of(GetParam().text), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(
    Words, WordCursorCases,
    ::testing::Values(
        WordCase{"ascii",
                 "Hello, World! 3.14 c26-D1_x",
                 {"hello", "world", "3", "14", "c26", "d1", "x"}},
        WordCase{"apostrophes",
                 "don't 'quoted' Caroline\u2019s x''y it' s",
                 {"don't", "quoted", "caroline's", "x", "y", "it", "s"}},
        WordCase{"compatibility forms", "\uFF26\uFF29\uFF2C\uFF25 \uFB01le", {"file", "file"}},
        WordCase{"case folding beyond ascii",
                 "Stra\u00DFe \u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3",
                 {"strasse", "\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C3"}},
        WordCase{"combining marks compose", "cafe\u0301 na\u00EFve", {"caf\u00E9", "na\u00EFve"}},
        WordCase{"ideographs one by one",
                 "\u6771\u4EAC\u30BF\u30EF\u30FC tower",
                 {"\u6771", "\u4EAC", "\u30BF", "\u30EF", "\u30FC", "tower"}},
        WordCase{
            "other scripts",
            "\u041C\u043E\u0441\u043A\u0432\u0430 \u0627\u0644\u0642\u0627\u0647\u0631\u0629",
            {"\u043C\u043E\u0441\u043A\u0432\u0430", "\u0627\u0644\u0642\u0627\u0647\u0631\u0629"}},
        WordCase{"invalid utf-8 separates",
                 std::string("ab\xFF"
                             "cd \xE2\x82"),
                 {"ab", "cd"}},
        WordCase{"soft hyphen inside a word", "co\u00ADoperate", {"cooperate"}},
        WordCase{"nothing", " ,;-- '' ", {}}),
    [](const auto& info) {
      // gtest allows only letters, digits and underscores in test names, so spaces and hyphens
      // become underscores, e.g. "invalid utf-8 separates" becomes "invalid_utf_8_separates".
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
      return name;
    });

TEST(WordCursor, GivesByteOffsetsInTheInput) {
  // Offsets point into the raw input, so the last span must cover the original full-width bytes,
  // not the folded "file".
  const std::string text = "A caf\u00E9, \uFF26\uFF29\uFF2C\uFF25!";
  WordCursor cursor(text);
  Word word;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  while (cursor.next(word)) spans.emplace_back(word.begin, word.end);
  // The comma and exclamation mark separate the input into three words, the first being "A".
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(text.substr(spans[1].first, spans[1].second - spans[1].first), "caf\u00E9");
  EXPECT_EQ(text.substr(spans[2].first, spans[2].second - spans[2].first),
            "\uFF26\uFF29\uFF2C\uFF25");
}

TEST(WordCursor, ReadsWordsLongerThanItsBuffer) {
  // A 1000-byte word must come back whole and lower-cased, not split into pieces.
  const std::string long_word(1000, 'Q');
  EXPECT_EQ(words_of("a " + long_word + " b"),
            (std::vector<std::string>{"a", std::string(1000, 'q'), "b"}));
}

}  // namespace
}  // namespace lorewood
