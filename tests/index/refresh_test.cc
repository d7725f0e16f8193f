/*
 * Tests that refreshing a GraphIndex applies file edits, additions, deletions, renames and id
 * changes, and reports the ids as added, changed or removed, plus the files that failed. Most
 * checks compare the refreshed index with a fresh open of the same root and options. A fault
 * injector that fails every read shows that settled files are only stated during a refresh. Other
 * tests cover strict mode holding entries while files fail, vault mode settling duplicate ids as
 * an open would, the index's own writes, and a vanished root.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "index/graph_index.h"
#include "platform/fault_injection.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;
using Ids = std::vector<std::string>;

// Long enough for files written before it to have settled stamps.
void wait_until_settled() {
  // Sleeping for twice the window leaves margin past it, so the open that follows sees every file
  // written before as settled.
  std::this_thread::sleep_for(std::chrono::nanoseconds(kSettleWindowNs * 2));
}

// Keeps the report's order, so the tests also check the order failures come in (a.md, b.md, c.md).
std::vector<std::string> failed_paths(const RefreshReport& report) {
  std::vector<std::string> paths;
  for (const ScanProblem& failure : report.failed) paths.push_back(failure.relative_path);
  return paths;
}

// The refreshed index says what a new open of the same files says.
void expect_same_as_reopen(const GraphIndex& refreshed) {
  // The reopen is the reference: a full scan with the same root and options that the refreshed
  // index was built with.
  auto reopened = GraphIndex::open(refreshed.root_path(), refreshed.options());
  ASSERT_TRUE(reopened) << reopened.error().message();
  // Asserting equal id lists first means both entry() lookups below find an entry for every id.
  ASSERT_EQ(refreshed.sorted_ids(), reopened->sorted_ids());
  for (const std::string& id : reopened->sorted_ids()) {
    const NodeIndexEntry& a = *refreshed.entry(id);
    const NodeIndexEntry& b = *reopened->entry(id);
    EXPECT_EQ(a.relative_path, b.relative_path) << id;
    EXPECT_EQ(a.metadata, b.metadata) << id;
    // Bodies are held behind a pointer, so the contents are compared, not the pointers.
    EXPECT_EQ(*a.body, *b.body) << id;
    EXPECT_EQ(a.summary(), b.summary()) << id;
    EXPECT_EQ(a.wikilinks, b.wikilinks) << id;
    EXPECT_EQ(a.folded_path, b.folded_path) << id;
    EXPECT_EQ(a.derived, b.derived) << id;
    // Shows the path-to-id map was updated for this entry's current path, which renames and id
    // swaps move.
    EXPECT_EQ(refreshed.id_at_path(a.relative_path) != nullptr, true) << id;
  }
  // Refresh must also keep the problem and attachment lists as a scan builds them.
  EXPECT_EQ(refreshed.problems(), reopened->problems());
  EXPECT_EQ(refreshed.attachments(), reopened->attachments());
}

// One scenario: change edits the files, and the three lists are the ids the report should give, in
// report order.
struct Step {
  std::string name;
  std::function<void(const TempRoot&)> change;
  Ids added, changed, removed;
};

// The parameter selects vault options when true and the default options when false; the suite
// names these runs Vault and Strict.
class RefreshSteps : public ::testing::TestWithParam<bool> {
 protected:
  IndexOptions options() const { return GetParam() ? IndexOptions::vault() : IndexOptions{}; }
};

// Each step changes the files, refreshes, and checks the report and that the
// index equals a new open.
TEST_P(RefreshSteps, EachChangeIsReportedAndMatchesAReopen) {
  TempRoot root;
  // Starting graph: a links to b, d sits in a subfolder, and pic.png is a file that is not a note.
  root.node("a.md", "a", "Links to [[b]].\n");
  root.node("b.md", "b", "Bee.\n");
  root.node("c.md", "c", "Sea.\n");
  root.node("sub/d.md", "d", "Dee.\n");
  root.write("pic.png", "png");
  auto index = GraphIndex::open(root.path(), options());
  ASSERT_TRUE(index) << index.error().message();
  // Copied before any refresh, so the final checks show that later refreshes leave this copy
  // untouched.
  const GraphIndex before = *index;

  // Steps run in order on the files the previous steps left, so their expectations depend on it:
  // by the folder removal, new/deep/e.md holds id a after the swap, so a is removed.
  const std::vector<Step> steps = {
      {"nothing", [](const TempRoot&) {}, {}, {}, {}},
      {"touch keeps content", [](const TempRoot& r) { r.node("b.md", "b", "Bee.\n"); }, {}, {}, {}},
      {"edit body",
       [](const TempRoot& r) { r.node("b.md", "b", "Bee, edited.\n"); },
       {},
       {"b"},
       {}},
      {"new file in a new folder",
       [](const TempRoot& r) { r.node("new/deep/e.md", "e", "[[a]]\n"); },
       {"e"},
       {},
       {}},
      {"delete",
       [](const TempRoot& r) { std::filesystem::remove(r.path() / "c.md"); },
       {},
       {},
       {"c"}},
      {"rename keeps the id",
       [](const TempRoot& r) {
         // Same id at a new path counts as a change to d, not a removal and an addition.
         std::filesystem::rename(r.path() / "sub/d.md", r.path() / "sub/d2.md");
       },
       {},
       {"d"},
       {}},
      {"id changes", [](const TempRoot& r) { r.node("b.md", "b2", "Bee.\n"); }, {"b2"}, {}, {"b"}},
      {"two files swap ids",
       [](const TempRoot& r) {
         // Both ids still exist at the other's path, so both count as changed, with nothing added
         // or removed.
         r.node("a.md", "e", "Was a.\n");
         r.node("new/deep/e.md", "a", "Was e.\n");
       },
       {},
       {"a", "e"},
       {}},
      {"folder removed",
       [](const TempRoot& r) { std::filesystem::remove_all(r.path() / "new"); },
       {},
       {},
       {"a"}},
      {"attachment added", [](const TempRoot& r) { r.write("sub/doc.pdf", "pdf"); }, {}, {}, {}},
  };
  // SCOPED_TRACE tags any failure with the step's name, and each step makes exactly one refresh.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(root);
    auto report = index->refresh();
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->added, step.added);
    EXPECT_EQ(report->changed, step.changed);
    EXPECT_EQ(report->removed, step.removed);
    // No step writes a file that fails to parse, so no step may report a failure.
    EXPECT_TRUE(report->failed.empty());
    expect_same_as_reopen(*index);
  }
  // A copy taken before keeps what it saw.
  EXPECT_EQ(before.sorted_ids(), (Ids{"a", "b", "c", "d"}));
  // Holds even though b was edited and later lost its id: the copy kept its own entries.
  EXPECT_EQ(*before.entry("b")->body, "Bee.\n");
}

// Runs the whole step list once with each option set.
INSTANTIATE_TEST_SUITE_P(Modes, RefreshSteps, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Vault" : "Strict"; });

// In strict mode a refresh with failing files applies none of the changes; the old entries stay
// until the files are fixed.
TEST(RefreshStrict, AFileThatFailsKeepsItsEntryUntilFixed) {
  TempRoot root;
  root.node("a.md", "a", "Old.\n");
  root.node("b.md", "b");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);

  // a.md gets unparseable frontmatter, and c.md, a new file without frontmatter, fails in strict
  // mode.
  root.write("a.md", "---\nid: [broken\n---\n");
  root.node("b.md", "a", "Claims a.\n");  // and b.md now claims the id a.md holds
  root.write("c.md", "no frontmatter");
  auto report = index->refresh();
  ASSERT_TRUE(report) << report.error().message();
  // The second failure, b.md, is the duplicate claim of id a.
  EXPECT_EQ(failed_paths(*report), (Ids{"a.md", "b.md", "c.md"}));
  EXPECT_NE(report->failed[1].message.find("duplicate"), std::string::npos)
      << report->failed[1].message;
  // With these failures present, nothing is applied: a keeps its old body and b keeps its path.
  EXPECT_TRUE(report->added.empty() && report->changed.empty() && report->removed.empty());
  EXPECT_EQ(index->sorted_ids(), (Ids{"a", "b"}));
  EXPECT_EQ(*index->entry("a")->body, "Old.\n");
  EXPECT_EQ(index->entry("b")->relative_path, "b.md");

  // Still broken: reported again, still nothing applied.
  report = index->refresh();
  ASSERT_TRUE(report);
  // The files are unchanged yet still broken, so all three are reported again.
  EXPECT_EQ(failed_paths(*report), (Ids{"a.md", "b.md", "c.md"}));

  // b.md gets back its original content, and c.md never entered the index, so only a's new body
  // shows in the report.
  root.node("a.md", "a", "Fixed.\n");
  root.node("b.md", "b");
  std::filesystem::remove(root.path() / "c.md");
  report = index->refresh();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->failed.empty());
  EXPECT_EQ(report->changed, (Ids{"a"}));
  expect_same_as_reopen(*index);
}

// In vault mode a refresh settles a shared id and drops broken files, matching what a new open
// gives.
TEST(RefreshVault, FailuresAndDuplicatesAreSettledAsAnOpenWould) {
  TempRoot root;
  // This file claims id x in its frontmatter.
  root.write("notes/x.md", "---\nid: x\n---\nClaims x first.\n");
  root.write("y.md", "Plain note.\n");
  auto index = GraphIndex::open(root.path(), IndexOptions::vault());
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->problems().empty());

  // x.md, whose id is its own path, takes "x" from the file that held it.
  root.write("x.md", "A newcomer.\n");
  // Unlike strict mode, the broken y.md loses its entry here, so y is reported removed.
  root.write("y.md", "---\nid: [broken\n---\n");
  auto report = index->refresh();
  ASSERT_TRUE(report) << report.error().message();
  // x counts as changed because its path moves to x.md.
  EXPECT_EQ(report->changed, (Ids{"x"}));
  EXPECT_EQ(report->removed, (Ids{"y"}));
  EXPECT_EQ(failed_paths(*report), (Ids{"notes/x.md", "y.md"}));
  EXPECT_EQ(index->entry("x")->relative_path, "x.md");
  expect_same_as_reopen(*index);

  // Nothing new fails on the next refresh, though the problems stay.
  report = index->refresh();
  ASSERT_TRUE(report);
  // The two problems remain but are not reported as failures again.
  EXPECT_TRUE(report->empty());
  EXPECT_EQ(index->problems().size(), 2u);

  // The winner leaves: the file that lost the id takes it.
  std::filesystem::remove(root.path() / "x.md");
  // notes/x.md takes x back, and the path move shows as a change.
  report = index->refresh();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->changed, (Ids{"x"}));
  EXPECT_EQ(index->entry("x")->relative_path, "notes/x.md");
  expect_same_as_reopen(*index);
}

// Forty settled files and a fault on every read: the refresh succeeds with an empty report only if
// it reads none of them.
TEST(Refresh, SettledFilesAreStatedNotRead) {
  TempRoot root;
  for (int k = 0; k < 40; ++k) root.node("n" + std::to_string(k) + ".md", "n" + std::to_string(k));
  wait_until_settled();
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  platform::set_fault_injector([](platform::FsOp op, const std::filesystem::path&) {
    return op == platform::FsOp::Read ? EIO : 0;
  });
  auto report = index->refresh();
  // Cleared before the assertions, so a failing ASSERT cannot leave the injector installed for
  // later tests.
  platform::set_fault_injector({});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->empty());
}

// Files written through create_node and update_node are already known to the index, so a refresh
// finds nothing to report.
TEST(Refresh, EntriesOfTheIndexOwnWritesAreNotReported) {
  TempRoot root;
  root.node("a.md", "a");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  Node node;
  node.metadata.id = "b";
  node.metadata.node_type = "note";
  node.relative_path = "b.md";
  // With no final line break, the stored body must still equal what a reopen reads.
  node.body = "Made here, no final line break.";
  ASSERT_TRUE(index->create_node(node));
  ASSERT_TRUE(index->update_node(*index->read_node("a")));
  auto report = index->refresh();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->empty()) << report->changed.size() << report->added.size();
  expect_same_as_reopen(*index);
}

// The TempRoot is destroyed at the end of the block, removing the directory while the copied index
// lives on in the optional.
TEST(Refresh, ARootThatIsGoneFailsAndKeepsTheIndex) {
  std::filesystem::path gone;
  std::optional<GraphIndex> index;
  {
    TempRoot root;
    root.node("a.md", "a");
    gone = root.path();
    auto opened = GraphIndex::open(root.path());
    ASSERT_TRUE(opened);
    index.emplace(*opened);
  }
  auto report = index->refresh();
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "graph index error: graph root " + gone.string() +
                                          " does not exist or is not a directory");
  // The failed refresh leaves the index's ids as they were.
  EXPECT_EQ(index->sorted_ids(), (Ids{"a"}));
}

}  // namespace
}  // namespace lorewood
