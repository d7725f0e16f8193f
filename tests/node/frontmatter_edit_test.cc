/*
 * Tests for edit_frontmatter, which applies set and unset changes to frontmatter text and leaves
 * untouched entries byte for byte. The table pins exact output for YAML and JSON-style layouts.
 * Unchanged values keep their spacing and comments, and replaced scalars keep trailing comments.
 * Block values are rewritten as block lines, while flow values stay flow. Removed keys take their
 * continuation lines with them, and new keys go at the end. A generated corpus then checks that
 * each layout that parses can also be edited.
 */
#include "node/frontmatter/frontmatter_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/frontmatter/yaml_reader.h"
#include "node/generated_frontmatter.h"
#include "node/yaml_test_support.h"

namespace lorewood {
namespace {

YamlValue str(const char* s) { return YamlValue::string(s); }
YamlValue strings(std::vector<const char*> items) {
  YamlSequence sequence;
  for (const char* item : items) sequence.push_back(str(item));
  return YamlValue::sequence(std::move(sequence));
}
FrontmatterChange set(const char* key, YamlValue value) { return {key, std::move(value)}; }
// A change with no value means remove the key; removing a key that is absent changes nothing.
FrontmatterChange unset(const char* key) { return {key, std::nullopt}; }

struct EditCase {
  const char* name;
  std::string before;
  std::vector<FrontmatterChange> changes;
  std::string after;
};

class EditFrontmatter : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFrontmatter, ChangesOnlyTheChangedEntries) {
  auto edited = edit_frontmatter(GetParam().before, GetParam().changes);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(*edited, GetParam().after);
}

const YamlValue kTrue = YamlValue::boolean(true);

// A new string holding ": " is written single-quoted, while items of a flow sequence are written
// double-quoted. Replacing a literal block drops its trailing blank line along with it. In JSON,
// removing the last members and appending puts the new member on the line of the last kept one.
INSTANTIATE_TEST_SUITE_P(
    Table, EditFrontmatter,
    ::testing::Values(
        EditCase{"SameValueKeepsEveryByte",
                 "id:   a # mine\ntags: [x,  y]\n",
                 {set("id", str("a")), set("tags", strings({"x", "y"})), unset("absent")},
                 "id:   a # mine\ntags: [x,  y]\n"},
        EditCase{"ValueReplacedOnItsLine",
                 "'suppressed':  false  # by hand\nz: 1\n",
                 {set("suppressed", kTrue)},
                 "'suppressed':  true  # by hand\nz: 1\n"},
        EditCase{"NewKeysAppended",
                 "id: a\n# closing comment\n",
                 {set("suppressed", kTrue), set("suppressed_reason", str("dup: twice"))},
                 "id: a\n# closing comment\nsuppressed: true\nsuppressed_reason: 'dup: twice'\n"},
        EditCase{"RemovedKeysLoseTheirLines",
                 "id: a\nsuppressed: true\nsuppressed_reason: |\n  long\n  reason\n# kept\nt: x\n",
                 {unset("suppressed"), unset("suppressed_reason")},
                 "id: a\n# kept\nt: x\n"},
        EditCase{"BlockValueReplacedByLines",
                 "links:\n  - a   # first\n  - b\n# kept\nt: x\n",
                 {set("links", strings({"a", "b", "c"}))},
                 "links:\n- a\n- b\n- c\n# kept\nt: x\n"},
        EditCase{"FlowValueStaysFlow",
                 "merged_from: [a]  # merges\n",
                 {set("merged_from", strings({"a", "b \xF0\x9F\x9A\x80"}))},
                 "merged_from: [\"a\", \"b \xF0\x9F\x9A\x80\"]  # merges\n"},
        EditCase{"LiteralReplaced",
                 "note: |\n  old\n\nnext: 1\n",
                 {set("note", str("new"))},
                 "note: new\nnext: 1\n"},
        EditCase{"EmptyValueSet",
                 "suppressed:\nz: 1\n",
                 {set("suppressed", kTrue)},
                 "suppressed: true\nz: 1\n"},
        EditCase{"JsonAppend",
                 "{\"id\": \"a\", \"tags\": [\"x\"]}\n",
                 {set("suppressed", kTrue)},
                 "{\"id\": \"a\", \"tags\": [\"x\"], \"suppressed\": true}\n"},
        EditCase{"JsonReplaceAndRemove",
                 "{\"id\": \"a\", \"tags\": [\"x\"], \"n\": 1}\n",
                 {set("id", str("b\tc")), unset("tags")},
                 "{\"id\": \"b\\tc\", \"n\": 1}\n"},
        EditCase{"JsonRemoveTailAndAppend",
                 "{\n  \"id\": \"a\",\n  \"s\": true,\n  \"r\": \"x\"\n}\n",
                 {unset("s"), unset("r"), set("m", strings({"b"}))},
                 "{\n  \"id\": \"a\", \"m\": [\"b\"]\n}\n"},
        EditCase{"EmptyFrontmatter", "", {set("suppressed", kTrue)}, "suppressed: true\n"},
        EditCase{"CommentsOnly", "# nothing yet", {set("a", str("b"))}, "# nothing yet\na: b\n"},
        // A blank line holding a tab (read through the YAML 1.2 rewrite).
        EditCase{"TabOnlyLine",
                 "id: a\n\t\nsuppressed: false  # c\n",
                 {set("suppressed", kTrue)},
                 "id: a\n\t\nsuppressed: true  # c\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditFrontmatter, RefusesWhatItCannotEditInPlace) {
  const std::vector<FrontmatterChange> changes = {unset("base")};
  // Removing an anchored value would leave its alias undefined.
  auto edited = edit_frontmatter("base: &b 1\nuse: *b\n", changes);
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error(), "the edited frontmatter would not read back as intended");
  // A document whose top level is a sequence, and an unterminated flow sequence, are refused as
  // well.
  EXPECT_FALSE(edit_frontmatter("- a\n- b\n", changes));
  EXPECT_FALSE(edit_frontmatter("a: [\n", changes));
}

}  // namespace
}  // namespace lorewood

namespace lorewood {
namespace {

// On every generated layout that reads, an edit succeeds (and reads back as
// intended, which edit_frontmatter checks).
TEST(EditFrontmatter, EditsEveryLayoutThatReads) {
  // Changes are applied as growing prefixes of this list, one to four of them, so each readable
  // document is edited four times.
  const std::vector<FrontmatterChange> changes = {set("key0", str("new")), unset("key1"),
                                                  set("key2", strings({"a", "b"})),
                                                  set("suppressed", YamlValue::boolean(true))};
  std::size_t edited = 0;
  // Documents that do not parse are skipped, since only readable layouts are required to edit.
  for (const std::string& text : generated_documents(3000)) {
    if (!parse_yaml(text)) continue;
    for (std::size_t k = 1; k <= changes.size(); ++k) {
      auto result = edit_frontmatter(text, std::span(changes).first(k));
      EXPECT_TRUE(result) << text << "\n" << k << " changes: " << result.error();
      edited += result.has_value();
    }
  }
  // 3000 documents times four prefixes allow at most 12000 edits. More than 8000 successes means
  // over 2000 documents parsed, so the parse filter cannot quietly skip most of the corpus.
  EXPECT_GT(edited, 8000u);
}

}  // namespace
}  // namespace lorewood
