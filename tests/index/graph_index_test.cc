/*
 * Tests GraphIndex: how opening a root directory picks files and fails on bad roots, malformed
 * files and duplicate ids. It also covers reading a node's current file, following single-file
 * changes with update_file, and inserting entries directly. The last part covers copy semantics:
 * copies share entries until one side mutates, and each change stays on its own side. Each test
 * builds files in a TempRoot, before opening or between calls. Failures are mostly checked by
 * their exact message text.
 */
#include "index/graph_index.h"

#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;

// Turns success into an empty string, so a result and its message can be compared in one
// EXPECT_EQ.
std::string error_of(const Status& status) { return status ? "" : status.error().message(); }

TEST(GraphIndexOpen, RefusesMissingRootAndFiles) {
  TempRoot root;
  auto file = root.write("plain.txt", "x");
  // A regular file and a path that does not exist are both refused with the same message.
  for (const std::filesystem::path& bad : {file, root.path() / "missing"}) {
    auto index = GraphIndex::open(bad);
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().message(), "graph index error: graph root " + bad.string() +
                                           " does not exist or is not a directory");
  }
}

TEST(GraphIndexOpen, EmptyRootHasNoEntries) {
  TempRoot root;
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  EXPECT_EQ(index->size(), 0u);
  EXPECT_TRUE(index->sorted_ids().empty());
}

TEST(GraphIndexOpen, IndexesOnlyMarkdownOutsideStateDir) {
  TempRoot root;
  // Only files ending in lowercase ".md" with a non-empty stem are indexed. Hidden directories
  // such as .hidden are walked, but a .lorewood directory is skipped, both at the root and nested.
  // So e.MD, f.markdown and ".md" produce no entries.
  root.node("a.md", "a", "See [[b]].\n");
  root.node(".hidden/b.md", "b");
  root.node(".lorewood/c.md", "c");
  root.node("deep/.lorewood/d.md", "d");
  root.node("e.MD", "e");
  root.node("f.markdown", "f");
  root.node(".md", "g");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_EQ(index->sorted_ids(), (std::vector<std::string>{"a", "b"}));
  const NodeIndexEntry* a = index->entry("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->relative_path, "a.md");
  // The summary of a one-line body drops the final line feed, while the stored body keeps it.
  EXPECT_EQ(a->summary(), "See [[b]].");
  EXPECT_EQ(a->wikilinks, (std::vector<std::string>{"b"}));
  EXPECT_EQ(*a->body, "See [[b]].\n");
  EXPECT_EQ(index->entry("b")->relative_path, ".hidden/b.md");
}

TEST(GraphIndexOpen, MalformedFileFailsTheOpen) {
  TempRoot root;
  // A single file without frontmatter makes the whole open fail rather than being skipped. Its
  // path appears twice in the nested message.
  auto bad = root.write("bad.md", "no frontmatter");
  auto index = GraphIndex::open(root.path());
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().message(), "node parse error at " + bad.string() + ": node at " +
                                         bad.string() +
                                         " must start with YAML frontmatter delimited by ---");
}

TEST(GraphIndexOpen, InvalidUtf8FailsWithNodeRead) {
  TempRoot root;
  // The frontmatter is valid and only the body bytes are invalid UTF-8. The error kind is
  // NodeRead, not a parse error.
  auto bad = root.write("bad.md", "---\nid: a\ntype: note\n---\n\xFF\xFE");
  auto index = GraphIndex::open(root.path());
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().kind(), ErrorKind::NodeRead);
}

TEST(GraphIndexOpen, DuplicateIdNamesFirstWalkedFileFirst) {
  TempRoot root;
  root.node("one.md", "same");
  root.node("two.md", "same");
  auto index = GraphIndex::open(root.path());
  ASSERT_FALSE(index);
  std::string message = index.error().message();
  // The walk order is not fixed, so either order of the two relative paths is accepted.
  bool one_first = message == "duplicate node id same: one.md and two.md";
  bool two_first = message == "duplicate node id same: two.md and one.md";
  EXPECT_TRUE(one_first || two_first) << message;
}

TEST(GraphIndexRead, ReadsCurrentFileAndReportsMissingIds) {
  TempRoot root;
  root.node("a.md", "a", "old\n");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  // The file is rewritten after the open. read_node returns what is on disk now, while the indexed
  // entry still holds the body read at open.
  root.node("a.md", "a", "new\n");
  auto node = index->read_node("a");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->body, "new\n");
  EXPECT_EQ(*index->entry("a")->body, "old\n");

  // The id is not trimmed: its spaces survive into the message, giving the double spaces.
  auto missing = index->read_node(" missing ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "node  missing  not found");

  std::filesystem::remove(root.path() / "a.md");
  auto gone = index->read_node("a");
  ASSERT_FALSE(gone);
  // Once the file is gone, reading the still-indexed id reports the operating system's error text
  // and number.
  EXPECT_EQ(gone.error().message(), "failed to read node at " + (root.path() / "a.md").string() +
                                        ": No such file or directory (os error 2)");
}

TEST(GraphIndexUpdateFile, FollowsChangesOfOneFile) {
  TempRoot root;
  root.node("a.md", "a");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);

  root.write("notes.txt", "text");
  // A non-Markdown file is accepted, but the result holds no id and no entry is added.
  auto text = index->update_file("notes.txt");
  ASSERT_TRUE(text);
  EXPECT_FALSE(text->has_value());

  root.node("a.md", "b");                     // the file changed its id
  // A relative path is resolved against the root. The returned id is the file's new one, and the
  // old id "a" leaves the index.
  auto renamed = index->update_file("a.md");  // relative: resolved against the root
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(**renamed, "b");
  EXPECT_EQ(index->sorted_ids(), (std::vector<std::string>{"b"}));

  std::filesystem::remove(root.path() / "a.md");
  // An absolute path under the root is accepted too. A file that no longer exists drops its entry
  // and yields an empty optional.
  auto removed = index->update_file(root.path() / "a.md");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->has_value());
  EXPECT_EQ(index->size(), 0u);
}

TEST(GraphIndexUpdateFile, RefusalsLeaveIndexUnchanged) {
  TempRoot root;
  root.node("a.md", "a");
  root.node("b.md", "b");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);

  auto outside = index->update_file("/elsewhere/x.md");
  ASSERT_FALSE(outside);
  EXPECT_EQ(
      outside.error().message(),
      "graph index error: path /elsewhere/x.md is not under graph root " + root.path().string());

  auto state = index->update_file(".lorewood/notes.txt");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message(),
            "graph index error: node paths must not live under `.lorewood/`");

  // b.md now claims a's id. The refusal names the file that already holds the id first. The
  // sorted_ids check after the broken write shows that neither refusal changed the index.
  root.node("b.md", "a");  // b.md now claims a's id
  auto duplicate = index->update_file("b.md");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "duplicate node id a: a.md and b.md");

  root.write("a.md", "broken");
  EXPECT_FALSE(index->update_file("a.md"));
  EXPECT_EQ(index->sorted_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST(GraphIndexInsert, RefusesTakenIdAndPath) {
  TempRoot root;
  root.node("a.md", "a");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  // The fields are given in order: id, type, then three empty members.
  NodeMetadata same_id{"a", "note", {}, {}, {}};
  EXPECT_EQ(error_of(index->insert_entry(same_id, "other.md", "")),
            "duplicate node id a: a.md and other.md");
  NodeMetadata other{"z", "note", {}, {}, {}};
  // "./a.md" is treated as the same path as a.md, while the message keeps the spelling the caller
  // gave.
  EXPECT_EQ(error_of(index->insert_entry(other, "./a.md", "")),
            "graph index error: path ./a.md is already indexed as node `a`");
}

TEST(GraphIndexCopy, IsASnapshotSharingEntries) {
  TempRoot root;
  root.node("a.md", "a", "body\n");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  // A copy shares entry objects with the original: the entry pointers are equal.
  GraphIndex snapshot = *index;
  EXPECT_EQ(snapshot.entry("a"), index->entry("a"));
  // A mutation replaces the entry in the index it was made on only.
  auto node = index->read_node("a");
  ASSERT_TRUE(node);
  node->body = "changed\n";
  // Setting suppressed in extra shows up in the entry's search.suppressed after update_node. The
  // copy keeps its old entry with the old body and flag.
  node->metadata.extra["suppressed"] = YamlValue::boolean(true);
  ASSERT_TRUE(index->update_node(*node));
  EXPECT_EQ(*index->entry("a")->body, "changed\n");
  EXPECT_TRUE(index->entry("a")->search.suppressed);
  EXPECT_EQ(*snapshot.entry("a")->body, "body\n");
  EXPECT_FALSE(snapshot.entry("a")->search.suppressed);
  std::filesystem::remove(root.path() / "a.md");
  ASSERT_TRUE(index->update_file("a.md"));
  // Removing the file through update_file shrinks only the index it was called on.
  EXPECT_EQ(index->size(), 0u);
  EXPECT_EQ(snapshot.size(), 1u);
}

// Copies share the maps until one side changes; every kind of change stays on
// its own side.
TEST(GraphIndexCopy, ChangesOnEitherSideStayThere) {
  TempRoot root;
  root.node("a.md", "a", "alpha\n");
  root.node("b.md", "b", "beta\n");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  GraphIndex copy = *index;
  NodeMetadata extra_node;
  extra_node.id = "c";
  extra_node.node_type = "note";
  // The insertion shows only in copy. Entries neither side touched stay pointer-equal.
  ASSERT_TRUE(copy.insert_entry(extra_node, "c.md", ""));
  EXPECT_FALSE(index->contains("c"));
  EXPECT_EQ(copy.entry("a"), index->entry("a"));  // untouched entries stay shared

  GraphIndex second = *index;
  // Deleting b on index removes both its id and its path mapping there, while second keeps both.
  ASSERT_TRUE(index->delete_node("b"));
  EXPECT_TRUE(second.contains("b"));
  EXPECT_NE(second.id_at_path("b.md"), nullptr);
  EXPECT_EQ(index->id_at_path("b.md"), nullptr);

  root.node("d.md", "d");
  GraphIndex third = *index;
  // rescan picks up d.md, written after third was copied. third shows only "a" because b was
  // deleted before it was copied. copy shows a, b and c because it was taken before the deletion
  // and has its own insertion.
  ASSERT_TRUE(index->rescan());
  EXPECT_TRUE(index->contains("d"));
  EXPECT_FALSE(third.contains("d"));
  EXPECT_EQ(third.sorted_ids(), std::vector<std::string>{"a"});
  EXPECT_EQ(copy.sorted_ids(), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace lorewood

namespace lorewood {
namespace {

// The linked file named file-link.md is indexed under the link's own relative path. The linked
// directory's inner.md yields no entry, and the dangling broken.md does not fail the open. A root
// reached through a symbolic link opens with both entries.
TEST(GraphIndexOpen, SymbolicLinksFollowTheWalkRules) {
  TempRoot outside;
  outside.node("linked-dir/inner.md", "inner");
  outside.node("target.md", "linked-file");
  TempRoot root;
  root.node("a.md", "a");
  std::filesystem::create_symlink(outside.path() / "linked-dir", root.path() / "dir-link");
  std::filesystem::create_symlink(outside.path() / "target.md", root.path() / "file-link.md");
  std::filesystem::create_symlink(root.path() / "gone.md", root.path() / "broken.md");

  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_EQ(index->sorted_ids(), (std::vector<std::string>{"a", "linked-file"}));
  EXPECT_EQ(index->entry("linked-file")->relative_path, "file-link.md");

  TempRoot holder;
  std::filesystem::create_symlink(root.path(), holder.path() / "root-link");
  auto through_link = GraphIndex::open(holder.path() / "root-link");
  ASSERT_TRUE(through_link) << through_link.error().message();
  EXPECT_EQ(through_link->size(), 2u);
}

}  // namespace
}  // namespace lorewood
