/*
 * Checks parse_vault_node, the lenient reader for vault files. It takes LenientRules that say
 * whether an id may come from the file's relative path and which type to default to. Where the
 * strict format would fail, it fills id and type from those rules and records each fallback as a
 * bit in LenientNode::derived, and odd fields move to extra instead of failing. It still fails on
 * unreadable YAML or non-mapping frontmatter, and gives the strict messages when the rule that
 * would fill a gap is off. id_from_relative_path is checked on its own.
 */
#include "node/vault_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace lorewood {
namespace {

const std::filesystem::path kRelative = "notes/My Note.md";
const std::filesystem::path kPath = "/root/notes/My Note.md";
// Ids from paths and a default type of note, used by every test that passes no rules of its own.
const LenientRules kVault{.id_from_path = true, .default_type = "note"};

LenientNode parse_ok(const std::string& text, const LenientRules& rules = kVault) {
  auto parsed = parse_vault_node(text, kPath, kRelative, rules);
  EXPECT_TRUE(parsed) << parsed.error() << "\n" << text;
  return parsed ? std::move(*parsed) : LenientNode{};
}

std::string parse_error(const std::string& text, const LenientRules& rules = kVault) {
  auto parsed = parse_vault_node(text, kPath, kRelative, rules);
  EXPECT_FALSE(parsed) << text;
  return parsed ? std::string() : parsed.error();
}

// What a file gives and what is derived, by the shape of its frontmatter.
TEST(VaultParse, DerivesWhatTheFileDoesNotGive) {
  struct Case {
    const char* text;
    const char* id;
    const char* type;
    std::uint8_t derived;
    const char* body;
  };
  // Bits for a file with no frontmatter at all: nothing is given, so id and type are both filled
  // in.
  const std::uint8_t all = kNoFrontmatter | kIdFromPath | kTypeDefaulted;
  // A blank id and an integer type count as missing. The CRLF case allows spaces after the closing
  // dashes and drops the whole \r\n, unlike the strict parser. YAML's ... end marker also closes
  // frontmatter. Empty frontmatter is still frontmatter, so kNoFrontmatter stays clear.
  for (const Case& c : {
           Case{"Just text [[x]]\n", "notes/My Note", "note", all, "Just text [[x]]\n"},
           Case{"", "notes/My Note", "note", all, ""},
           Case{"\xEF\xBB\xBFtext", "notes/My Note", "note", all, "text"},
           // A horizontal rule, never closed, or a longer rule: no frontmatter.
           Case{"---\nText\n", "notes/My Note", "note", all, "---\nText\n"},
           Case{"----\nid: a\n----\nx", "notes/My Note", "note", all, "----\nid: a\n----\nx"},
           Case{"---\ntitle: T\n---\nx\n", "notes/My Note", "note", kIdFromPath | kTypeDefaulted,
                "x\n"},
           Case{"---\nid: a\ntype: t\n---\nx", "a", "t", 0, "x"},
           Case{"---\nid: '  '\ntype: 5\n---\n", "notes/My Note", "note",
                kIdFromPath | kTypeDefaulted, ""},
           Case{"---\r\nid: a\r\n---  \r\nx\r\n", "a", "note", kTypeDefaulted, "x\r\n"},
           Case{"---\nid: a\n...\nx", "a", "note", kTypeDefaulted, "x"},
           Case{"---\n---\n", "notes/My Note", "note", kIdFromPath | kTypeDefaulted, ""},
       }) {
    LenientNode node = parse_ok(c.text);
    EXPECT_EQ(node.metadata.id, c.id) << c.text;
    EXPECT_EQ(node.metadata.node_type, c.type) << c.text;
    EXPECT_EQ(node.derived, c.derived) << c.text;
    EXPECT_EQ(node.body, c.body) << c.text;
  }
}

TEST(VaultParse, KeepsOddFieldsInsteadOfFailing) {
  LenientNode node = parse_ok(
      "---\nlinks: [[a]]\nsource: 3\nsource_uri: s3://b/k\n2024: year\ntrue: yes\ntags: "
      "[x]\n---\n");
  EXPECT_EQ(node.metadata.links,
            (std::vector<std::string>{"a"}));  // YAML reads [[a]] as a nested list
  // source_uri fills source, while a source key with a non-string value stays in extra under its
  // own name.
  EXPECT_EQ(node.metadata.source, "s3://b/k");
  EXPECT_EQ(node.metadata.extra.at("source"), YamlValue::integer(3));
  // Non-string keys such as 2024 and true are kept in extra as string keys.
  EXPECT_TRUE(node.metadata.extra.contains("2024"));
  EXPECT_TRUE(node.metadata.extra.contains("true"));
  EXPECT_TRUE(node.metadata.extra.contains("tags"));

  // A links list with a non-string member is not split: links stays empty and the whole list is
  // kept in extra.
  LenientNode mixed = parse_ok("---\nlinks: [a, 1]\n---\n");
  EXPECT_TRUE(mixed.metadata.links.empty());
  EXPECT_EQ(mixed.metadata.extra.at("links"),
            YamlValue::sequence({YamlValue::string("a"), YamlValue::integer(1)}));
}

TEST(VaultParse, FailsOnlyWhereTheFileCannotBeReadWithoutGuessing) {
  // rfind from position 0 tests only the prefix, leaving the rest of the message unchecked. Errors
  // name the full path, not the relative one.
  EXPECT_EQ(parse_error("---\nid: [\n---\n")
                .rfind("invalid YAML frontmatter in /root/notes/My Note.md: ", 0),
            0u);
  EXPECT_EQ(parse_error("---\n- a\n- b\n---\n"),
            "invalid node frontmatter schema in /root/notes/My Note.md: invalid type: sequence, "
            "expected a map");
  // Without ids from paths or a default type, the strict texts.
  const LenientRules ids_only{.id_from_path = true, .default_type = std::nullopt};
  // With no default type, a file without frontmatter fails even though its id could come from the
  // path.
  EXPECT_EQ(parse_error("text", ids_only),
            "invalid node frontmatter schema in /root/notes/My Note.md: missing field `type`");
  const LenientRules type_only{.id_from_path = false, .default_type = "note"};
  // Without ids from paths, a blank id is refused with the strict message even when a type default
  // exists.
  EXPECT_EQ(parse_error("---\nid: ' '\n---\n", type_only),
            "node at /root/notes/My Note.md is missing required frontmatter field `id`");
}

TEST(VaultParse, IdFromRelativePath) {
  // One .md extension is dropped, so x.md.md keeps x.md, and ./ and doubled slashes are removed.
  EXPECT_EQ(id_from_relative_path("a/b/c.md"), "a/b/c");
  EXPECT_EQ(id_from_relative_path("./a//b.md"), "a/b");
  EXPECT_EQ(id_from_relative_path("x.md.md"), "x.md");
}

}  // namespace
}  // namespace lorewood
