/*
 * Checks link extraction from note bodies and frontmatter: which wiki and Markdown links are
 * found, how each is classed, and which are ignored inside code, comments, fences and raw blocks.
 * describe flattens each LinkOccurrence into "kind base target|path", so a table case can list its
 * expected links as strings. Further tests cover frontmatter ordering, the link text as written,
 * linear time on unclosed openings, case and form folding, and de-duplication of targets.
 */
#include "wikilink/vault_links.h"

#include <gtest/gtest.h>

#include <ostream>

#include "wikilink/link_fold.h"

namespace lorewood {
namespace {

// One link, as "kind base target|path" ("w name Note|Note").
std::string describe(const LinkOccurrence& link) {
  // Indexed by enum value, so the entries must follow the enumerator order from zero. The cases
  // show f for frontmatter links, w for wikilinks and m for Markdown links.
  const char* kinds[] = {"f", "w", "m"};
  // The cases show name for bare names, root for a leading slash, note for paths relative to the
  // note, note-name for plain Markdown paths and self for links to the note's own headings.
  const char* bases[] = {"name", "root", "note", "note-name", "self"};
  // target is the link as written without heading or alias; path is the decoded form, e.g.
  // "a%20b.md" gives path "a b.md".
  return std::string(kinds[static_cast<int>(link.kind)]) + " " +
         bases[static_cast<int>(link.base)] + " " + link.target + "|" + link.path;
}

std::vector<std::string> describe_all(const std::vector<LinkOccurrence>& links) {
  std::vector<std::string> out;
  for (const LinkOccurrence& link : links) out.push_back(describe(link));
  return out;
}

struct Case {
  // Makes gtest print the case name instead of a byte dump of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* body;
  std::vector<std::string> expected;
};

class BodyLinks : public ::testing::TestWithParam<Case> {};

TEST_P(BodyLinks, FindsTheLinksANoteAppSees) {
  // The body is printed on failure so the offending input is visible.
  EXPECT_EQ(describe_all(body_links(GetParam().body)), GetParam().expected) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BodyLinks,
    ::testing::Values(
        Case{"wikilink", "see [[Note]]", {"w name Note|Note"}},
        Case{"alias heading block embed",
             "[[A|alias]] [[B#Head]] [[C#^block]] ![[pic.png]] [[ D ]]",
             {"w name A|A", "w name B|B", "w name C|C", "w name pic.png|pic.png", "w name D|D"}},
        Case{"escaped bar in a table", "| [[Note\\|alias]] | x |", {"w name Note|Note"}},
        Case{"own heading", "[[#Heading]] and [x](#top)", {"w self |", "m self |"}},
        Case{"names nothing", "[[]] [[|x]] [[   ]]", {}},
        Case{"relative wikilink", "[[../a/b]] [[/c]]", {"w note ../a/b|../a/b", "w root /c|/c"}},
        Case{"inline link decoded", "[t](a%20b.md#x \"title\")", {"m note-name a%20b.md|a b.md"}},
        Case{"angle destination", "[t](<my note.md>)", {"m note-name my note.md|my note.md"}},
        Case{"root and relative paths",
             "[a](/x/y.md) [b](./y.md) [c](../z)",
             {"m root /x/y.md|/x/y.md", "m note ./y.md|./y.md", "m note ../z|../z"}},
        Case{"image inside a link",
             "[![i](a.png)](b.md)",
             {"m note-name a.png|a.png", "m note-name b.md|b.md"}},
        Case{"parentheses in a path", "[t](a(1).md)", {"m note-name a(1).md|a(1).md"}},
        Case{"reference definitions",
             "[x][r]\n\n  [r]: ../r.md \"R\"\n[^1]: see [[f]]\n",
             {"m note ../r.md|../r.md", "w name f|f"}},
        Case{
            "external links", "[a](https://x.org/a.md) [b](mailto:a@b) [c](//h/x) <https://y>", {}},
        Case{"logseq forms", "[l]([[Page]]) [b](((64a-uuid))) ((64a-uuid))", {"w name Page|Page"}},
        Case{"inline code", "`[[a]]` ``x `[[b]]` y`` [[c]]", {"w name c|c"}},
        Case{"stray opening", "a `[[` here, [[ and then [[real]]", {"w name real|real"}},
        Case{"no link across lines", "[[a\nb]] [[c]]", {"w name c|c"}},
        Case{"backtick fence", "```\n[[a]]\n```\n[[b]]", {"w name b|b"}},
        Case{"tilde fence", "~~~md\n[[a]]\n~~~\n[[b]]", {"w name b|b"}},
        Case{
            "longer fence closes only on as long", "````\n```\n[[a]]\n````\n[[b]]", {"w name b|b"}},
        Case{"unclosed fence runs to the end", "[[a]]\n```\n[[b]]", {"w name a|a"}},
        Case{"indented code", "text\n\n    [[a]]\n\n[[b]]", {"w name b|b"}},
        Case{"indented continuation is text", "text\n    [[a]]", {"w name a|a"}},
        Case{"list item content", "- item\n\n    [[a]]\n\t- [[b]]", {"w name a|a", "w name b|b"}},
        Case{
            "outline after a heading", "# T\n\t- [[a]]\n\t\t- [[b]]", {"w name a|a", "w name b|b"}},
        Case{"admonition content",
             "!!! note\n\n    [[a]]\n\n=== \"Tab\"\n\n    [b](b.md)",
             {"w name a|a", "m note-name b.md|b.md"}},
        Case{"fence in a list", "- x\n  ```\n  [[a]]\n  ```\n- [[b]]", {"w name b|b"}},
        Case{
            "block quote", "> [[a]]\n> ```\n> [[b]]\n> ```\n> [[c]]", {"w name a|a", "w name c|c"}},
        Case{"html comments",
             "<!-- [[a]] --> [[b]] <!--\n[[c]]\n--> [[d]]",
             {"w name b|b", "w name d|d"}},
        Case{"raw script block",
             "<script>\nx = [[\"\\\\(\", \"\\\\)\"]]\n</script>\n[[b]]",
             {"w name b|b"}},
        Case{"crlf line ends",
             "[[a]]\r\n```\r\n[[b]]\r\n```\r\n[[c]]\r\n",
             {"w name a|a", "w name c|c"}}));

// The expected output lists the "related" links before "up" although "up" was added first,
// matching extra being visited in key order. Wiki syntax inside a string value is still marked f,
// "plain" yields nothing, and "c.md#h" loses its heading.
TEST(NoteLinks, FrontmatterFirstThenBody) {
  NodeMetadata metadata;
  metadata.links = {"a", "[[b|B]]", "c.md#h"};
  metadata.extra.emplace("up", YamlValue::string("[[d]]"));
  metadata.extra.emplace("related", YamlValue::sequence({YamlValue::string("[[e]] and [[f]]"),
                                                         YamlValue::string("plain")}));
  EXPECT_EQ(describe_all(note_links(metadata, "[[g]]")),
            (std::vector<std::string>{"f name a|a", "f name b|b", "f name c.md|c.md", "f name e|e",
                                      "f name f|f", "f name d|d", "w name g|g"}));
}

TEST(NoteLinks, TextIsTheLinkAsWritten) {
  // text keeps the embed mark, heading, alias and title exactly as written, unlike target.
  std::vector<LinkOccurrence> links = body_links("x ![[a#h|A]] [t](b.md \"T\") y");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].text, "![[a#h|A]]");
  EXPECT_EQ(links[1].text, "[t](b.md \"T\")");
}

// A long line of openings that never close must not be read once per opening.
TEST(NoteLinks, ManyUnclosedOpeningsStayLinear) {
  // Each unit is repeated 200000 times; a scan that restarted at every opening would be quadratic.
  // At most one link may come out of any body.
  for (const char* unit : {"[[x [y ```", "[a](<b ", "[a](b \"", "` `` ", "<!-- [[a] "}) {
    std::string body;
    for (int i = 0; i < 200000; ++i) body += unit;
    EXPECT_LE(body_links(body).size(), 1u) << unit;
  }
}

TEST(LinkFold, IgnoresCaseAndUnicodeForm) {
  // Two spellings differing in case and in Unicode normalization form must fold to the same text.
  EXPECT_EQ(fold_link_text("Caf\xC3\xA9.MD"), fold_link_text("CAFE\xCC\x81.md"));
  // Folding goes beyond ASCII letters here and yields "strasse".
  EXPECT_EQ(fold_link_text("Stra\xC3\x9F"
                           "e"),
            "strasse");
  EXPECT_EQ(fold_link_text("a\xFF"
                           "B"),
            "a\xFF"
            "b");  // not UTF-8: ASCII letters only
}

TEST(DistinctTargets, OncePerFormAndTextWithoutSelfLinks) {
  // [[A]] and [[A#x]] merge, while [[a]] stays apart because its text differs and [A](A) because
  // its form differs; [[#h]] is dropped as a self link, and the wiki form keeps %20 in its path
  // while the Markdown form decodes it.
  std::vector<LinkTarget> targets =
      distinct_link_targets(body_links("[[A]] [[A#x]] [[a]] [A](A) [[#h]] [[My%20B]] [b](My%20B)"));
  std::vector<std::string> texts;
  for (const LinkTarget& t : targets)
    texts.push_back(std::string(t.target()) + "|" + std::string(t.path()) + "|" +
                    std::string(t.key()));
  EXPECT_EQ(texts, (std::vector<std::string>{"A|A|a", "a|a|a", "A|A|a", "My%20B|My%20B|my%20b",
                                             "My%20B|My B|my b"}));
}

}  // namespace
}  // namespace lorewood
