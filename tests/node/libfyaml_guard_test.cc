#include "node/frontmatter/libfyaml_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/frontmatter/yaml_backends.h"
#include "node/generated_frontmatter.h"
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
