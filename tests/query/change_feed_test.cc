/*
 * changed_since(index, bound) lists the indexed nodes whose file time, read at the call, is
 * strictly after bound, newest first and then by id. QueryRoot writes node files with chosen
 * times, and open() builds the index from them. Only nodes present at open() are listed, and a
 * node whose time cannot be read or lies before the epoch is left out.
 */
#include "query/change_feed.h"

#include <gtest/gtest.h>

#include <limits>

#include "query_fixture.h"

namespace lorewood {
namespace {

using testing::QueryRoot;

TEST(ChangeFeed, StrictBoundNewestFirstThenId) {
  QueryRoot root;
  // The last argument is the file's time; "hidden" is suppressed in its frontmatter yet is still
  // listed.
  root.node("b", "note", "", "", 2000)
      .node("a", "note", "", "", 2000)
      .node("c", "note", "", "", 3000)
      .node("old", "note", "", "", 1999)
      .node("hidden", "note", "", "suppressed: true\n", 2500)
      .node("gone", "note", "", "", 4000);
  GraphIndex index = root.open();
  // "gone" is removed after indexing, so it is dropped despite its newest time, 4000.
  std::filesystem::remove(root.path("gone"));
  // "a" and "b" share 2000 and are ordered by id.
  EXPECT_EQ(changed_since(index, 1999), (std::vector<GraphChange>{{"c", "c.md", 3000},
                                                                  {"hidden", "hidden.md", 2500},
                                                                  {"a", "a.md", 2000},
                                                                  {"b", "b.md", 2000}}));
  // The bound is strict: 2000 leaves out both nodes at 2000, leaving c and hidden.
  EXPECT_EQ(changed_since(index, 2000).size(), 2u);
  EXPECT_EQ(changed_since(index, 3000).size(), 0u);
  // The lowest bound gives all five nodes whose files remain.
  EXPECT_EQ(changed_since(index, std::numeric_limits<std::int64_t>::min()).size(), 5u);
  EXPECT_EQ(changed_since(index, std::numeric_limits<std::int64_t>::max()).size(), 0u);
}

TEST(ChangeFeed, SeesTimesOfTheMomentAndOnlyIndexedNodes) {
  QueryRoot root;
  root.node("a", "note", "", "", 100);
  GraphIndex index = root.open();
  // Written after open(), so it is not in the index and its 500 never appears.
  root.node("unindexed", "note", "", "", 500);
  EXPECT_TRUE(changed_since(index, 100).empty());
  // The new time is seen without reopening the index.
  testing::set_mtime(root.path("a"), 101);
  EXPECT_EQ(changed_since(index, 100), (std::vector<GraphChange>{{"a", "a.md", 101}}));
  // A time before the epoch counts as unknown, even for the lowest bound.
  testing::set_mtime(root.path("a"), -5);
  EXPECT_TRUE(changed_since(index, std::numeric_limits<std::int64_t>::min()).empty());
}

TEST(ChangeFeed, EmptyIndex) {
  QueryRoot root;
  EXPECT_TRUE(changed_since(root.open(), 0).empty());
}

}  // namespace
}  // namespace lorewood
