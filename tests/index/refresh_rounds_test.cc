// Refreshes that follow each other: after the first, a refresh tells an
// unchanged file by its stat and what the previous one saw, without looking
// its path up. Each round changes many files at once (edits of old settled
// files, new files in bursts, deletions, renames, ids taken from other files,
// writes through the index between refreshes) and compares with a new open.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "index/graph_index.h"
#include "platform/fault_injection.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;

void wait_until_settled() {
  std::this_thread::sleep_for(std::chrono::nanoseconds(kSettleWindowNs * 2));
}

void expect_same_as_reopen(const GraphIndex& refreshed, const std::string& when) {
  auto reopened = GraphIndex::open(refreshed.root_path(), refreshed.options());
  ASSERT_TRUE(reopened) << reopened.error().message();
  ASSERT_EQ(refreshed.sorted_ids(), reopened->sorted_ids()) << when;
  for (const std::string& id : reopened->sorted_ids()) {
    const NodeIndexEntry& a = *refreshed.entry(id);
    const NodeIndexEntry& b = *reopened->entry(id);
    ASSERT_EQ(a.relative_path, b.relative_path) << id << " " << when;
    ASSERT_EQ(a.metadata, b.metadata) << id << " " << when;
    ASSERT_EQ(*a.body, *b.body) << id << " " << when;
  }
  EXPECT_EQ(refreshed.problems(), reopened->problems()) << when;
}

const std::vector<std::string> kFolders = {"", "a/", "a/b/", "c/"};

std::string some_path(std::mt19937& random) {
  return kFolders[random() % kFolders.size()] + "f" + std::to_string(random() % 400) + ".md";
}

// One round of changes on disk; with `vault`, also ids that another file
// holds. Returns the paths it touched (both names of a rename).
std::vector<std::filesystem::path> change_files(const TempRoot& root, std::mt19937& random,
                                                int round, bool vault) {
  std::vector<std::filesystem::path> touched;
  for (int k = 0; k < 12; ++k) {
    const std::string path = some_path(random);
    touched.push_back(path);
    switch (random() % 5) {
      case 0: std::filesystem::remove(root.path() / path); break;
      case 1: {
        const std::string other = some_path(random);
        touched.push_back(other);
        if (std::filesystem::exists(root.path() / path))
          std::filesystem::rename(root.path() / path, root.path() / other);
        break;
      }
      case 2:
        if (vault) root.node(path, "f" + std::to_string(random() % 400), "Taken id.\n");
        break;
      default:
        root.node(path, "r" + std::to_string(round) + "x" + std::to_string(k),
                  "Round " + std::to_string(round) + ".\n");
    }
  }
  // A burst in one folder: more new names than the walks' merge looks ahead.
  if (round % 3 == 0) {
    for (int k = 0; k < 50; ++k) {
      const std::string path = "c/burst" + std::to_string(round) + "-" + std::to_string(k) + ".md";
      root.node(path, "b" + std::to_string(round) + "-" + std::to_string(k));
      touched.push_back(path);
    }
  }
  return touched;
}

struct Rounds {
  bool vault;
  bool only_touched_files;  // refresh_files with the paths touched, not refresh
};

class RefreshRounds : public ::testing::TestWithParam<Rounds> {};

TEST_P(RefreshRounds, EveryRoundMatchesAReopen) {
  const auto [vault, only_touched_files] = GetParam();
  TempRoot root;
  std::mt19937 random(7);
  for (int k = 0; k < 300; ++k) {
    const std::string path = some_path(random);
    if (!std::filesystem::exists(root.path() / path)) root.node(path, "id-of-" + path);
  }
  wait_until_settled();
  auto opened = GraphIndex::open(root.path(), vault ? IndexOptions::vault() : IndexOptions{});
  ASSERT_TRUE(opened) << opened.error().message();
  GraphIndex index = std::move(*opened);
  ASSERT_TRUE(index.refresh());
  for (int round = 0; round < 10; ++round) {
    const std::string when = "round " + std::to_string(round);
    const auto touched = change_files(root, random, round, vault);
    if (round % 4 == 1) {
      // A write through the index between two refreshes.
      Node node;
      node.metadata.id = "own" + std::to_string(round);
      node.metadata.node_type = "note";
      node.relative_path = "a/own" + std::to_string(round) + ".md";
      ASSERT_TRUE(index.create_node(std::move(node)));
    }
    wait_until_settled();
    auto report = only_touched_files ? index.refresh_files(touched) : index.refresh();
    ASSERT_TRUE(report) << report.error().message();
    expect_same_as_reopen(index, when);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RefreshRounds,
                         ::testing::Values(Rounds{false, false}, Rounds{true, false},
                                           Rounds{false, true}, Rounds{true, true}),
                         [](const auto& info) {
                           return std::string(info.param.vault ? "Vault" : "Strict") +
                                  (info.param.only_touched_files ? "TouchedFiles" : "Whole");
                         });

// Paths that are not under the root (or lie in its state directory) are
// refused before anything changes; paths of files that are not there are not.
TEST(RefreshFiles, PathsOutsideTheRootAreRefused) {
  TempRoot root;
  root.node("a.md", "a");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  root.node("b.md", "b");
  for (const std::filesystem::path& outside :
       {std::filesystem::path("../elsewhere.md"), std::filesystem::path("/etc/passwd"),
        std::filesystem::path(".lorewood/x.md")}) {
    auto report = index->refresh_files({"b.md", outside});
    ASSERT_FALSE(report) << outside;
    EXPECT_EQ(report.error().kind(), ErrorKind::Index) << report.error().message();
  }
  EXPECT_EQ(index->sorted_ids(), std::vector<std::string>{"a"});
  auto report = index->refresh_files({root.path() / "b.md", "gone.md", "gone/deeper.md"});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->added, std::vector<std::string>{"b"});
}

// An unchanged file whose id a better claim takes leaves the index; once the
// claim is gone again, the next refresh takes it back in.
TEST(RefreshRounds, AFileThatLostItsIdComesBack) {
  TempRoot root;
  root.node("b/held.md", "x", "Held.\n");
  root.node("other.md", "other");
  wait_until_settled();
  auto index = GraphIndex::open(root.path(), IndexOptions::vault());
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->refresh());
  root.node("x.md", "x", "Its own path's id.\n");  // the better claim
  wait_until_settled();
  ASSERT_TRUE(index->refresh());
  expect_same_as_reopen(*index, "with the better claim");
  ASSERT_EQ(index->entry("x")->relative_path, "x.md");
  std::filesystem::remove(root.path() / "x.md");
  ASSERT_TRUE(index->refresh());
  expect_same_as_reopen(*index, "once the claim is gone");
  ASSERT_NE(index->entry("x"), nullptr);
  EXPECT_EQ(index->entry("x")->relative_path, "b/held.md");
}

// After a first refresh, unchanged files are only stat-ed, and an edited one
// is the only file read.
TEST(RefreshRounds, OnlyTheEditedFileIsRead) {
  TempRoot root;
  for (int k = 0; k < 40; ++k) root.node("n" + std::to_string(k) + ".md", "n" + std::to_string(k));
  wait_until_settled();
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->refresh());
  root.node("n7.md", "n7", "Edited.\n");
  std::mutex reads;  // the reads run on several threads
  std::vector<std::string> read;
  platform::set_fault_injector([&](platform::FsOp op, const std::filesystem::path& path) {
    std::lock_guard lock(reads);
    if (op == platform::FsOp::Read) read.push_back(path.filename().string());
    return 0;
  });
  auto report = index->refresh();
  platform::set_fault_injector({});
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->changed, std::vector<std::string>{"n7"});
  EXPECT_EQ(read, std::vector<std::string>{"n7.md"});
}

}  // namespace
}  // namespace lorewood
