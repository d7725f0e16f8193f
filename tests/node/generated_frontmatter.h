// Frontmatter texts generated for tests that compare readings or edits on
// many layouts: every scalar style, block scalars with and without
// indicators, flow and block collections, tabs, comments and blank lines.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace lorewood {

// Frontmatter-like documents built from pieces that exercise scalar styles,
// block scalars, flow collections, tabs and comments.
inline std::vector<std::string> generated_documents(std::size_t count) {
  // Quoted values include doubled-quote escapes and line breaks inside the quotes. Block scalars
  // carry chomping and indentation indicators, some are empty, and the last two values put an
  // anchor and a tag before a plain scalar.
  const std::vector<std::string> values = {"alpha",
                                           "a b",
                                           "x:y",
                                           "\xC3\xA9 \xF0\x9F\x9A\x80",
                                           "12",
                                           "true",
                                           "a\tb",
                                           "'it''s'",
                                           "'''q'''",
                                           "'a''''b'",
                                           "''''",
                                           "'x\n  y'",
                                           "\"a\\tb\\u00e9\"",
                                           "\"x\n\n  y\"",
                                           "\"\\U0001F680\"",
                                           "[a, 'b', \"c\"]",
                                           "{k: v, j: [1]}",
                                           "[]",
                                           "first\n  second",
                                           "first\n\n  second",
                                           "|\n  a\n  \tb",
                                           "|+\n  a\n\n",
                                           "|-\n  a\n   b",
                                           ">\n  a\n  b",
                                           ">\n  a\n\n   b",
                                           ">-\n  a\n \n  \tc",
                                           "|2\n   a\n   \n",
                                           "|\n",
                                           ">+\n",
                                           "|1-\n  x",
                                           "\n- a\n- 'b'",
                                           "\n  - x\n  - [y]",
                                           "&an x",
                                           "!t y"};
  const std::vector<std::string> separators = {" ", "  ", "\t", " \t"};
  // Three of the seven entries are empty, so most keys get no extra line. The others add a line
  // holding only a tab, only spaces, or a comment.
  const std::vector<std::string> extras = {"", "", "", "\t", "  ", "# c", "  # c"};
  // A fixed seed gives the same corpus on every run with a given standard library, so a failing
  // document can be reproduced.
  std::mt19937 random(7);
  // Draws one element uniformly; the list must not be empty, because size() - 1 would then wrap
  // around.
  auto pick = [&](const std::vector<std::string>& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  std::vector<std::string> documents;
  for (std::size_t n = 0; n < count; ++n) {
    // Each document starts with id and type, then has one to four keys named key0 upward.
    std::string text = "id: a\ntype: t\n";
    const int keys = std::uniform_int_distribution<int>(1, 4)(random);
    for (int k = 0; k < keys; ++k) {
      std::string value = pick(values);
      // Values that start with a newline get no separator, so the key line ends right at the colon
      // and the block collection follows on the next lines.
      text += "key" + std::to_string(k) + ":" + (value.front() == '\n' ? "" : pick(separators));
      text += value + "\n";
      // The extra goes on its own line, so the tab and space extras make blank lines holding only
      // white space.
      if (std::string extra = pick(extras); !extra.empty()) text += extra + "\n";
    }
    documents.push_back(std::move(text));
  }
  return documents;
}

}  // namespace lorewood
