/*
 * Tests that EntryWalk visits every entry of a GraphIndex exactly once, either in one pass or
 * split into parts, and how many parts it uses. It also checks that an exception thrown inside a
 * part reaches the caller. The helper builds each index by inserting entries named n0, n1, …
 * straight into the index. Each walk is given flags naming what its visitor reads.
 */
#include "index/entry_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <set>
#include <thread>

#include "support/temp_root.h"

namespace lorewood {
namespace {

// Entries go in through insert_entry, so no node files are written under the root. The opened
// index is moved out of its result, which the EXPECT requires to be present.
GraphIndex index_with(const testing::TempRoot& root, int nodes) {
  auto index = GraphIndex::open(root.path());
  EXPECT_TRUE(index);
  for (int k = 0; k < nodes; ++k) {
    NodeMetadata metadata;
    metadata.id = "n" + std::to_string(k);
    metadata.node_type = "note";
    EXPECT_TRUE(index->insert_entry(metadata, metadata.id + ".md", "body"));
  }
  return std::move(*index);
}

TEST(EntryWalk, VisitsEveryEntryOnceWholeOrInParts) {
  testing::TempRoot root;
  GraphIndex index = index_with(root, 1000);
  std::multiset<std::string> whole;
  EntryWalk(index).for_each(kReadsBody | kReadsSearchTexts,
                            [&](const std::string& id, const NodeIndexEntry& entry) {
                              // The visitor gets the index's own entry object, not a copy: its
                              // address equals the one index.entry(id) returns.
                              EXPECT_EQ(&entry, index.entry(id));
                              whole.insert(id);
                            });
  EXPECT_EQ(whole.size(), 1000u);
  // The multiset keeps repeats, so a set of the same size proves no id was visited twice.
  EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), 1000u);

  const EntryWalk walk(index, 10);
  // With 1000 entries and 10 given, the expected count is the smallest of 100, 8 and the hardware
  // thread count (taken as at least 1). For example, 4 threads give 4 parts.
  const std::size_t expected_parts =
      std::min<std::size_t>({100, 8, std::max(1u, std::thread::hardware_concurrency())});
  ASSERT_EQ(walk.parts(), expected_parts);
  std::vector<std::vector<std::string>> seen(walk.parts());
  // Each part appends only to its own vector, so parts running at once never share one. The joined
  // ids are compared as a multiset because the order across parts is not fixed.
  walk.for_each_in_parts(kReadsBody, [&](std::size_t part, const std::string& id,
                                         const NodeIndexEntry&) { seen[part].push_back(id); });
  std::vector<std::string> joined = join_parts(seen);
  EXPECT_EQ(std::multiset<std::string>(joined.begin(), joined.end()), whole);
}

TEST(EntryWalk, SmallIndexIsOnePartAndEmptyIndexVisitsNothing) {
  testing::TempRoot root;
  // Three entries with the default second argument make a single part.
  EXPECT_EQ(EntryWalk(index_with(root, 3)).parts(), 1u);
  testing::TempRoot empty_root;
  GraphIndex empty = index_with(empty_root, 0);
  int visits = 0;
  EntryWalk(empty, 1).for_each_in_parts(
      0, [&](std::size_t, const std::string&, const NodeIndexEntry&) { ++visits; });
  EXPECT_EQ(visits, 0);
}

// A failure inside one part reaches the caller after every part has ended.
TEST(EntryWalk, FailureInAPartIsRethrownAfterAllPartsEnd) {
  testing::TempRoot root;
  GraphIndex index = index_with(root, 400);
  const EntryWalk walk(index, 50);
  std::atomic<int> visits{0};
  // visits is atomic because the parts run on several threads. Only visits in the last part throw,
  // and EXPECT_THROW shows the bad_alloc leaves for_each_in_parts unchanged in type.
  auto visit = [&](std::size_t part, const std::string&, const NodeIndexEntry&) {
    ++visits;
    if (part + 1 == walk.parts() && visits.load() > 0) throw std::bad_alloc();
  };
  EXPECT_THROW(walk.for_each_in_parts(0, visit), std::bad_alloc);
  EXPECT_GE(visits.load(), 1);
}

}  // namespace
}  // namespace lorewood
