/*
 * Checks how single links resolve in a vault-option index that is built once from real files. Each
 * case's text becomes its own note, links_of resolves it, and the result is compared to an
 * expected node id, an attachment path or nothing. The adjacency must then hold the same edge, and
 * only when a node was named. The LinkList tests check the order and kinds that links_of lists,
 * and how the default options list frontmatter links and every bracketed body link.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "graph/adjacency.h"
#include "graph/link_list.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;
using Ids = std::vector<std::string>;

// One link written in a note at `folder`, and what it names: "node:<id>",
// "file:<path>" or "none".
struct Case {
  // Lets gtest print the folder and link text for a failing case instead of raw bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.folder << ": " << c.text; }
  const char* folder;
  const char* text;
  const char* names;
};

// Expected node ids are vault-relative paths without .md, except for custom.md, whose frontmatter
// id is my-custom.
const Case kCases[] = {
    {"", "[[note]]", "node:Note"},
    {"", "[[NOTE.md]]", "node:Note"},
    {"", "[[folder/deep note]]", "node:folder/Deep Note"},
    {"", "[[sub/Deep Note|alias]]", "node:folder/sub/Deep Note"},
    {"", "[[Deep Note#Part]]", "node:other/Deep Note"},  // as near as folder/, shorter path
    {"folder/sub", "[[Deep Note]]", "node:folder/sub/Deep Note"},
    {"folder", "[[Deep Note]]", "node:folder/Deep Note"},
    {"", "[[Cafe\xCC\x81]]", "node:Caf\xC3\xA9"},  // NFD link, NFC file name
    {"", "[[STRASSE]]",
     "node:Stra\xC3\x9F"
     "e"},
    {"", "[[MIXED]]", "node:Mixed"},  // Mixed.md and mixed.md: byte order
    {"", "| [[Note\\|N]] |", "node:Note"},
    {"", "![[pic.png]]", "file:img/pic.png"},
    {"", "![x](img/pic.png)", "file:img/pic.png"},
    {"docs", "[x](../img/PIC.png)", "file:img/pic.png"},
    {"", "[x](/docs/guide.md)", "node:docs/guide"},
    {"docs", "[x](./guide.md#setup)", "node:docs/guide"},
    {"docs", "[x](guide)", "node:docs/guide"},
    {"docs", "[x](../docs/)", "node:docs/index"},
    {"docs", "[x](guide.md/#setup)", "node:docs/guide"},
    {"", "[x](<Deep Note.md>)", "node:other/Deep Note"},  // nothing beside the note: by name
    {"", "[x](folder/Deep%20Note.md)", "node:folder/Deep Note"},
    {"", "[x]: docs/guide.md \"Guide\"", "node:docs/guide"},
    {"", "[x](../outside.md)", "none"},
    {"", "[[Missing]]", "none"},
    {"", "[[my-custom]]", "node:my-custom"},  // an id, exactly
    {"", "[[custom]]", "node:my-custom"},     // the file's name
    {"", "---\nlinks: ['[[note]]']\n---\n", "node:Note"},
    {"", "---\nup: '[[docs/guide]]'\n---\n", "node:docs/guide"},
};

// The parameter is an index into kCases, so the test can derive the note's path and id from it.
class LinkResolution : public ::testing::TestWithParam<std::size_t> {
 protected:
  // Writes every shared file and every case note before opening the index, so all cases see the
  // same index. The heap objects live for the whole suite and are freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    root_ = new TempRoot();
    root_->write("Note.md", "no frontmatter");
    root_->write("folder/Deep Note.md", "");
    root_->write("folder/sub/Deep Note.md", "");
    root_->write("other/Deep Note.md", "");
    root_->write("Caf\xC3\xA9.md", "");
    root_->write(
        "Stra\xC3\x9F"
        "e.md",
        "");
    // Two names that differ only in case, so the case-insensitive MIXED link has two candidates to
    // choose from.
    root_->write("Mixed.md", "");
    root_->write("mixed.md", "");
    root_->write("img/pic.png", "");
    root_->write("docs/index.md", "");
    root_->write("docs/guide.md", "");
    root_->write("custom.md", "---\nid: my-custom\n---\n");
    // Case k is written under its folder, so its relative links resolve from there.
    for (std::size_t k = 0; k < std::size(kCases); ++k) root_->write(case_path(k), kCases[k].text);
    auto index = GraphIndex::open(root_->path(), IndexOptions::vault());
    ASSERT_TRUE(index) << index.error().message();
    index_ = new GraphIndex(std::move(*index));
  }
  static void TearDownTestSuite() {
    delete index_;
    delete root_;
  }
  // For k = 5 in folder/sub this gives folder/sub/case5.md, whose node id is folder/sub/case5.
  static std::string case_path(std::size_t k) {
    std::string folder = kCases[k].folder;
    return (folder.empty() ? "" : folder + "/") + "case" + std::to_string(k) + ".md";
  }

  static TempRoot* root_;
  static GraphIndex* index_;
};

TempRoot* LinkResolution::root_ = nullptr;
GraphIndex* LinkResolution::index_ = nullptr;

TEST_P(LinkResolution, NamesWhatANoteAppOpens) {
  const std::size_t k = GetParam();
  std::string id = case_path(k);
  // Drops the three-character .md suffix to get the node id.
  id.resize(id.size() - 3);
  auto links = links_of(*index_, id);
  ASSERT_TRUE(links) << links.error().message();
  // Each case text holds exactly one link, including the frontmatter cases.
  ASSERT_EQ(links->size(), 1u) << kCases[k].text;
  const ResolvedLink& link = links->front();
  std::string names = link.node         ? "node:" + *link.node
                      : link.attachment ? "file:" + *link.attachment
                                        : "none";
  EXPECT_EQ(names, kCases[k].names) << kCases[k].text;
  // The graph has the same edge, or none.
  Ids out = adjacency(*index_).outgoing(id).to_vector();
  // Attachments and unresolved links add no edge, so the outgoing list is empty unless a node was
  // named.
  EXPECT_EQ(out, link.node ? Ids{*link.node} : Ids{}) << kCases[k].text;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkResolution,
                         ::testing::Range<std::size_t>(0, std::size(kCases)));

// Lists every occurrence, including repeats that the adjacency dedupes: frontmatter first, then
// body links in text order. A heading-only link resolves to the note itself, yet it adds no edge.
TEST(LinkList, EveryOccurrenceInOrderWithItsKind) {
  TempRoot root;
  root.write("a.md", "---\nlinks: [b]\n---\n[[b]] [[B|again]] [x](#top) [[gone]] ![p](p.png)\n");
  root.write("b.md", "");
  root.write("p.png", "");
  auto index = GraphIndex::open(root.path(), IndexOptions::vault());
  ASSERT_TRUE(index);
  auto links = links_of(*index, "a");
  ASSERT_TRUE(links);
  std::vector<std::string> seen;
  for (const ResolvedLink& link : *links)
    seen.push_back(std::string(link_kind_name(link.kind)) + " " + link.text + " -> " +
                   link.node.value_or("") + link.attachment.value_or(""));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"frontmatter b -> b", "wikilink [[b]] -> b",
                                      "wikilink [[B|again]] -> b", "markdown [x](#top) -> a",
                                      "wikilink [[gone]] -> ", "markdown ![p](p.png) -> p.png"}));
  // Links to the note's own headings and to files are no edges; names of
  // nothing are the graph's unresolved links.
  EXPECT_EQ(adjacency(*index).outgoing("a").to_vector(), Ids{"b"});
  // Only [[gone]] is reported; its target is the bracket contents without the brackets.
  std::vector<UnresolvedLink> open = unresolved_links(*index);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].source, "a");
  EXPECT_EQ(open[0].link.target, "gone");
  EXPECT_FALSE(links_of(*index, "nope"));
}

// With default options the frontmatter text keeps its spaces while its target is trimmed. The link
// inside a code span is still listed, and [[#h]] is not listed.
TEST(LinkList, StrictModeListsFrontmatterThenEveryBracketedLink) {
  TempRoot root;
  root.node("a.md", "a", "[[b]] [[b|x]] `[[c]]` [[#h]]", "links: [' b ']\n");
  root.node("b.md", "b");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  auto links = links_of(*index, "a");
  ASSERT_TRUE(links);
  std::vector<std::string> seen;
  for (const ResolvedLink& link : *links)
    seen.push_back(link.text + "=" + link.target + ">" + link.node.value_or("-"));
  EXPECT_EQ(seen, (std::vector<std::string>{" b = b >b", "[[b]]=b>b", "[[b|x]]=b>b", "[[c]]=c>-"}));
}

}  // namespace
}  // namespace lorewood
