// Recall over a whole index: the language option, and the words index through
// copies of the index (a copy is a snapshot; the words index is built lazily).
#include <gtest/gtest.h>

#include "index/graph_index.h"
#include "retrieval/recall/recall.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

// Runs recall_index with only the query set and returns hit ids in result order. An error fails
// the test.
std::vector<std::string> recalled(const GraphIndex& index, const std::string& question) {
  RecallOptions options;
  options.query = question;
  Result<std::vector<RecallHit>> hits = recall_index(index, options);
  EXPECT_TRUE(hits) << hits.error().message();
  std::vector<std::string> ids;
  for (const RecallHit& hit : *hits) ids.push_back(hit.id);
  return ids;
}

// A node for update_node, with type "note" and path "<id>.md".
Node node(const std::string& id, const std::string& body) {
  Node n;
  n.metadata.id = id;
  n.metadata.node_type = "note";
  n.body = body;
  n.relative_path = id + ".md";
  return n;
}

// By default "run" matches "runners kept running" through stemming, and "the" alone recalls
// nothing. With "none" neither happens, so "run" misses and "running the" hits. An unknown
// language fails at open with the message shown.
TEST(RecallIndex, TheLanguageDecidesStemmingAndStopWords) {
  testing::TempRoot root;
  root.node("a.md", "a", "The runners kept running.");
  auto english = GraphIndex::open(root.path());
  ASSERT_TRUE(english);
  EXPECT_EQ(recalled(*english, "run"), std::vector<std::string>{"a"});
  EXPECT_TRUE(recalled(*english, "the").empty());

  IndexOptions plain;
  plain.language = "none";
  auto unstemmed = GraphIndex::open(root.path(), plain);
  ASSERT_TRUE(unstemmed);
  EXPECT_TRUE(recalled(*unstemmed, "run").empty());
  EXPECT_EQ(recalled(*unstemmed, "running the"), std::vector<std::string>{"a"});

  IndexOptions unknown;
  unknown.language = "klingon";
  auto refused = GraphIndex::open(root.path(), unknown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "graph index error: unknown language `klingon`");
}

TEST(RecallIndex, CopiesKeepTheWordsOfTheirOwnEntries) {
  // First the words index is built by a recall before the copy, then not until after the updates.
  for (bool built_before_copy : {true, false}) {
    testing::TempRoot root;  // the updates below write the files
    root.node("a.md", "a", "espresso");
    root.node("b.md", "b", "tea");
    auto opened = GraphIndex::open(root.path());
    ASSERT_TRUE(opened);
    GraphIndex& index = *opened;
    if (built_before_copy) {
      EXPECT_EQ(recalled(index, "espresso"), std::vector<std::string>{"a"});
    }
    // Updating index after the copy must not change what the snapshot recalls. The snapshot still
    // finds a for "espresso", while the index finds b.
    const GraphIndex snapshot = index;
    ASSERT_TRUE(index.update_node(node("a", "green tea")));
    ASSERT_TRUE(index.update_node(node("b", "espresso")));
    EXPECT_EQ(recalled(index, "espresso"), std::vector<std::string>{"b"}) << built_before_copy;
    EXPECT_EQ(recalled(snapshot, "espresso"), std::vector<std::string>{"a"}) << built_before_copy;
  }
}

}  // namespace
}  // namespace lorewood
