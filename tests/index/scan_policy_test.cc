/*
 * Tests how vault-mode scanning chooses files: dot names and exclude patterns are left out, and
 * unreadable files become problems while the rest are indexed. It also checks that duplicate ids
 * are settled the same way on every open, that entries record what was derived, and that
 * update_file keeps attachments and problems current. PathGlob matching and option validation
 * messages are checked directly.
 */
#include "index/scan_policy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "index/graph_index.h"
#include "index/options/path_glob.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;
using Texts = std::vector<std::string>;

// Vault options are the default here; EXPECT is used because gtest's ASSERT cannot appear in a
// function returning a value.
GraphIndex open_ok(const TempRoot& root, const IndexOptions& options = IndexOptions::vault()) {
  auto index = GraphIndex::open(root.path(), options);
  EXPECT_TRUE(index) << index.error().message();
  return std::move(*index);
}

// Keeps problems() order; the tests expect it sorted by path.
Texts problem_paths(const GraphIndex& index) {
  Texts paths;
  for (const ScanProblem& problem : index.problems()) paths.push_back(problem.relative_path);
  return paths;
}

// Sorted so the comparison does not depend on the order attachments() yields its (path, folded)
// pairs.
Texts attachment_paths(const GraphIndex& index) {
  Texts paths;
  for (const auto& [path, folded] : index.attachments()) paths.push_back(path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(VaultScan, LeavesOutDotNamesAndExcludedPaths) {
  TempRoot root;
  root.write("Home.md", "# Home\n");
  root.write(".obsidian/workspace.md", "x");
  root.write(".trash/Old.md", "x");
  root.write("notes/.hidden.md", "x");
  root.write("templates/Daily.md", "x");
  root.write("notes/templates/Weekly.md", "x");
  root.write("notes/Draft.excalidraw.md", "x");
  root.write("archive/2020/a.md", "x");
  root.write("archive/keep.md", "x");
  root.write("img/pic.png", "");
  root.write(".obsidian/app.json", "{}");
  IndexOptions options = IndexOptions::vault();
  options.exclude = {"templates/", "*.excalidraw.md", "archive/*/"};
  GraphIndex index = open_ok(root, options);
  // Ids come from the paths without .md; .obsidian, .trash and .hidden.md are left out as dot
  // names.
  EXPECT_EQ(index.sorted_ids(), (Texts{"Home", "archive/keep"}));
  // app.json is not listed because its dot folder is skipped.
  EXPECT_EQ(attachment_paths(index), (Texts{"img/pic.png"}));
  EXPECT_TRUE(index.problems().empty());

  // The strict defaults index hidden folders and list no attachments.
  TempRoot strict_root;
  // With the default options the dot folder is indexed.
  strict_root.node(".obsidian/workspace.md", "ws");
  strict_root.write("img/pic.png", "");
  GraphIndex strict = open_ok(strict_root, IndexOptions{});
  EXPECT_TRUE(strict.contains("ws"));
  EXPECT_TRUE(strict.attachments().empty());
}

TEST(VaultScan, ListsEveryFileItCannotReadAndIndexesTheRest) {
  TempRoot root;
  root.write("good.md", "text");
  root.write("z/bad-yaml.md", "---\nid: [\n---\n");
  // A lone 0xE9 byte is not valid UTF-8.
  root.write("a/not-utf8.md", "caf\xE9");
  // The frontmatter is a YAML list rather than a mapping.
  root.write("list.md", "---\n- a\n---\n");
  GraphIndex index = open_ok(root);
  EXPECT_EQ(index.sorted_ids(), (Texts{"good"}));
  EXPECT_EQ(problem_paths(index), (Texts{"a/not-utf8.md", "list.md", "z/bad-yaml.md"}));
  EXPECT_EQ(index.problems()[0].message, "failed to read node at " +
                                             (root.path() / "a/not-utf8.md").string() +
                                             ": stream did not contain valid UTF-8");

  // With on_invalid "fail" the open fails as a strict one does.
  IndexOptions failing = IndexOptions::vault();
  // Fail turns the same problem files into a failed open.
  failing.on_invalid = InvalidFiles::Fail;
  EXPECT_FALSE(GraphIndex::open(root.path(), failing));
}

// Which file keeps a shared id does not depend on the order the walk meets
// the files in: a file whose id is its own path first, then path order.
TEST(VaultScan, SharedIdsAreSettledByTheFiles) {
  TempRoot root;
  root.write("a.md", "---\nid: b\n---\n");       // claims the id of b.md
  root.write("b.md", "no frontmatter");          // b, from its path
  root.write("x.md", "---\nid: shared\n---\n");  // first by path: keeps shared
  root.write("y.md", "---\nid: shared\n---\n");
  // Three fresh opens of the same files must settle the shared ids identically.
  for (int round = 0; round < 3; ++round) {
    GraphIndex index = open_ok(root);
    EXPECT_EQ(index.sorted_ids(), (Texts{"b", "shared"}));
    EXPECT_EQ(index.entry("b")->relative_path, "b.md");
    EXPECT_EQ(index.entry("shared")->relative_path, "x.md");
    EXPECT_EQ(problem_paths(index), (Texts{"a.md", "y.md"}));
    // The message names the file that kept the id first, then the one that lost it.
    EXPECT_EQ(index.problems()[0].message, "duplicate node id b: b.md and a.md");
  }
}

TEST(VaultScan, EntriesRecordWhatWasDerived) {
  TempRoot root;
  root.write("plain.md", "text");
  root.write("titled.md", "---\ntitle: T\n---\n");
  root.node("full.md", "full");
  GraphIndex index = open_ok(root);
  // plain has no frontmatter; titled has frontmatter but no id or type; full supplies both, so
  // nothing is derived.
  EXPECT_EQ(index.entry("plain")->derived, kNoFrontmatter | kIdFromPath | kTypeDefaulted);
  EXPECT_EQ(index.entry("titled")->derived, kIdFromPath | kTypeDefaulted);
  EXPECT_EQ(index.entry("full")->derived, 0);
  auto node = index.read_node("plain");
  ASSERT_TRUE(node) << node.error().message();
  // The defaulted type comes out as note.
  EXPECT_EQ(node->metadata.node_type, "note");
  EXPECT_EQ(node->derived, kNoFrontmatter | kIdFromPath | kTypeDefaulted);
}

TEST(VaultScan, UpdateFileKeepsAttachmentsAndProblemsCurrent) {
  TempRoot root;
  root.write("broken.md", "---\nid: [\n---\n");
  GraphIndex index = open_ok(root);
  ASSERT_EQ(problem_paths(index), (Texts{"broken.md"}));

  root.write("broken.md", "fixed");
  // The fixed file takes its id from its path, and its problem is cleared.
  auto id = index.update_file("broken.md");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "broken");
  EXPECT_TRUE(index.problems().empty());

  root.write("pics/a.png", "");
  // A png is no node, so nullopt, but it is recorded as an attachment; after deletion the same
  // call drops it.
  EXPECT_EQ(*index.update_file("pics/a.png"), std::nullopt);
  EXPECT_EQ(attachment_paths(index), (Texts{"pics/a.png"}));
  std::filesystem::remove(root.path() / "pics/a.png");
  ASSERT_TRUE(index.update_file("pics/a.png"));
  EXPECT_TRUE(attachment_paths(index).empty());

  root.write(".trash/gone.md", "x");
  // Files under a dot folder are skipped, so nothing is indexed.
  EXPECT_EQ(*index.update_file(".trash/gone.md"), std::nullopt);
  EXPECT_FALSE(index.contains(".trash/gone"));
}

TEST(PathGlob, MatchesNamesAnywhereAndPathsFromTheRoot) {
  struct Case {
    const char* pattern;
    const char* path;
    bool is_folder;
    bool matches;
  };
  // A pattern without a slash matches a whole name at any depth; one with a slash is anchored at
  // the root; ** spans zero or more folders; a trailing slash matches folders only.
  for (const Case& c : {
           Case{"templates", "templates", true, true},
           Case{"templates", "a/b/templates", true, true},
           Case{"templates", "a/templates.md", false, false},
           Case{"*.excalidraw.md", "x/Plan.excalidraw.md", false, true},
           Case{"draft?.md", "draft1.md", false, true},
           Case{"[a-c]*.md", "b.md", false, true},
           Case{"[!a-c]*.md", "b.md", false, false},
           Case{"docs/*.md", "docs/a.md", false, true},
           Case{"docs/*.md", "x/docs/a.md", false, false},
           Case{"/docs/*.md", "docs/a.md", false, true},
           Case{"**/drafts", "a/b/drafts", true, true},
           Case{"archive/**/old", "archive/old", true, true},
           Case{"archive/**/old", "archive/1/2/old", true, true},
           Case{"build/", "build", false, false},
           Case{"build/", "build", true, true},
       }) {
    EXPECT_EQ(PathGlob(c.pattern).matches(c.path, c.is_folder), c.matches)
        << c.pattern << " " << c.path;
  }
  // An empty string means the pattern is valid; a lone slash counts as empty.
  EXPECT_EQ(check_glob_pattern("a[b"), "unclosed '[' in pattern");
  EXPECT_EQ(check_glob_pattern("/"), "empty pattern");
  EXPECT_EQ(check_glob_pattern("a/[bc]/*.md"), "");
}

TEST(IndexOptions, ValidationNamesTheOptionAndValue) {
  IndexOptions options = IndexOptions::vault();
  options.default_type = " ";
  // A default_type of only spaces counts as blank.
  EXPECT_EQ(validate_index_options(options).error(), "default_type must not be blank");
  options.default_type = "note";
  options.exclude = {"ok", "a[b"};
  // The first bad exclude pattern is named, with the glob's own message appended.
  EXPECT_EQ(validate_index_options(options).error(),
            "exclude pattern 'a[b' is not valid: unclosed '[' in pattern");
  // Values are case-sensitive, so Obsidian is rejected.
  EXPECT_EQ(unknown_option_value("links", "Obsidian"),
            "links must be 'obsidian' or 'strict', got \"Obsidian\"");
}

}  // namespace
}  // namespace lorewood
