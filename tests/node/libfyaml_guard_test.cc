#include "node/frontmatter/libfyaml_guard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "node/frontmatter/yaml_backends.h"
#include "node/yaml_test_support.h"

namespace lorewood {
namespace {

// Texts that libfyaml 0.7 reads wrongly; through the guard each one is either
// refused or read right (the right value is libyaml's).
TEST(LibfyamlGuard, KnownMisreadingsAreRefusedOrCorrected) {
  for (const char* text : {
           "k: '''''~x'\n",                   // two '' escapes in a row
           "k: 'a''''b \xF0\x9F\x9A\x80'\n",  // ... cutting a UTF-8 sequence
           "k: >\n  a\n\n   b\n",             // folded, more-indented after empty
           "k: >-\n  a\n\n  \tc\nz: 1\n",     // ... with a key after it
           "k: |2+\n   \n",                   // indentation indicator
           "k: |\n",                          // empty block scalar at the end
           "k: >+\n",                         // ... folded
       }) {
    LibraryReading guarded = parse_yaml_libfyaml(text, {});
    LibraryReading reference = parse_yaml_libyaml(text, {});
    ASSERT_TRUE(reference.value) << text;
    if (!guarded.syntax_refused) {
      EXPECT_EQ(guarded.value, reference.value) << text;
    }
  }
  EXPECT_EQ(*parse_yaml_libfyaml("k: |\n", {}).value,
            YamlValue::mapping({{YamlValue::string("k"), YamlValue::string("")}}));
}

// A NUL character from a double-quoted escape is content, not a misreading.
TEST(LibfyamlGuard, TrustsEscapedNul) {
  LibraryReading read = parse_yaml_libfyaml("k: \"a\\0b\"\n", {});
  ASSERT_FALSE(read.syntax_refused) << read.value.error();
  EXPECT_EQ(
      *read.value,
      YamlValue::mapping({{YamlValue::string("k"), YamlValue::string(std::string("a\0b", 3))}}));
}

// Frontmatter-like documents built from pieces that exercise scalar styles,
// block scalars, flow collections, tabs and comments.
std::vector<std::string> generated_documents(std::size_t count) {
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
  const std::vector<std::string> extras = {"", "", "", "\t", "  ", "# c", "  # c"};
  std::mt19937 random(7);
  auto pick = [&](const std::vector<std::string>& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  std::vector<std::string> documents;
  for (std::size_t n = 0; n < count; ++n) {
    std::string text = "id: a\ntype: t\n";
    const int keys = std::uniform_int_distribution<int>(1, 4)(random);
    for (int k = 0; k < keys; ++k) {
      std::string value = pick(values);
      text += "key" + std::to_string(k) + ":" + (value.front() == '\n' ? "" : pick(separators));
      text += value + "\n";
      if (std::string extra = pick(extras); !extra.empty()) text += extra + "\n";
    }
    documents.push_back(std::move(text));
  }
  return documents;
}

// Wherever libyaml reads a document, libfyaml through the guard reads the same
// value or declines.
TEST(LibfyamlGuard, AgreesWithLibyamlOrDeclines) {
  std::size_t compared = 0;
  for (const std::string& text : generated_documents(6000)) {
    LibraryReading reference = parse_yaml_libyaml(text, {});
    LibraryReading guarded = parse_yaml_libfyaml(text, {});
    if (!reference.value || guarded.syntax_refused) continue;
    ++compared;
    ASSERT_TRUE(guarded.value) << text << guarded.value.error();
    EXPECT_EQ(*guarded.value, *reference.value) << text;
  }
  EXPECT_GT(compared, 2000u);
}

}  // namespace
}  // namespace lorewood
