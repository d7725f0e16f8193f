// Recall on index copies read by worker threads while the original keeps
// changing: the words index is built lazily by whichever copy asks first, then
// shared with the copies taken before and kept current by the original. Each
// copy must answer from its own snapshot. Built with LOREWOOD_TSAN=ON
// (scripts/tsan.sh), this is the thread sanitizer's run over the words index.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "index/graph_index.h"
#include "retrieval/recall/recall.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

struct Snapshot {
  GraphIndex copy;
  std::vector<std::string> marked;  // ids whose body holds "marker", sorted
};

Node new_node(const std::string& id, const std::string& body) {
  Node node;
  node.metadata.id = id;
  node.metadata.node_type = "note";
  node.body = body;
  node.relative_path = id + ".md";
  return node;
}

std::vector<std::string> marked_ids(const GraphIndex& index) {
  RecallOptions options;
  options.query = "marker";
  options.limit = 1000;
  std::vector<std::string> ids;
  if (Result<std::vector<RecallHit>> hits = recall_index(index, options))
    for (const RecallHit& hit : *hits) ids.push_back(hit.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(IndexCopies, RecallAnswersFromEachCopyWhileTheOriginalChanges) {
  testing::TempRoot root;
  for (int k = 0; k < 10; ++k)
    root.node("n" + std::to_string(k) + ".md", "n" + std::to_string(k), "plain words");
  Result<GraphIndex> index = GraphIndex::open(root.path());
  ASSERT_TRUE(index) << index.error().message();

  std::mutex mutex;
  std::vector<Snapshot> pending;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  auto read_snapshots = [&] {
    while (true) {
      std::optional<Snapshot> snapshot;
      {
        std::lock_guard lock(mutex);
        if (!pending.empty()) {
          snapshot.emplace(std::move(pending.back()));
          pending.pop_back();
        }
      }
      if (!snapshot) {
        if (done.load()) return;
        std::this_thread::yield();
        continue;
      }
      if (marked_ids(snapshot->copy) != snapshot->marked) ++mismatches;
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) workers.emplace_back(read_snapshots);

  std::vector<std::string> marked;
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(Snapshot{*index, marked});
    }
    const std::string id = "m" + std::to_string(i);
    if (i % 3 == 2) {
      // Take away the marker of an earlier node, then ask the original.
      const std::string earlier = "m" + std::to_string(i - 1);
      ASSERT_TRUE(index->update_node(new_node(earlier, "no longer")));
      std::erase(marked, earlier);
      if (marked_ids(*index) != marked) ++mismatches;
    } else {
      ASSERT_TRUE(index->create_node(new_node(id, "a marker here")));
      marked.insert(std::upper_bound(marked.begin(), marked.end(), id), id);
    }
  }
  done.store(true);
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace lorewood
