// Index copies read on worker threads while the original keeps changing, as
// the awaitables use them. Each copy must keep the snapshot it was taken
// from. Built with LOREWOOD_TSAN=ON (scripts/tsan.sh), this is the thread
// sanitizer's run over the copy-on-write path of the index maps.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graph/adjacency.h"
#include "graph/traversal.h"
#include "index/graph_index.h"
#include "query/keyword_search.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

struct Snapshot {
  GraphIndex copy;
  std::vector<std::string> ids;  // as listed when the copy was taken
};

class SnapshotQueue {
 public:
  void push(Snapshot snapshot) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(snapshot));
    }
    ready_.notify_one();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // The next snapshot, or nullopt once closed and drained.
  std::optional<Snapshot> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    std::optional<Snapshot> next(std::move(queue_.front()));
    queue_.pop_front();
    return next;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Snapshot> queue_;
  bool closed_ = false;
};

Node new_node(const std::string& id, const std::string& body) {
  Node node;
  node.metadata.id = id;
  node.metadata.node_type = "note";
  node.body = body;
  node.relative_path = id + ".md";
  return node;
}

TEST(IndexCopies, WorkersReadSnapshotsWhileTheOriginalChanges) {
  testing::TempRoot root;
  for (int k = 0; k < 20; ++k)
    root.node("n" + std::to_string(k) + ".md", "n" + std::to_string(k),
              "[[n" + std::to_string((k + 1) % 20) + "]]");
  Result<GraphIndex> index = GraphIndex::open(root.path());
  ASSERT_TRUE(index) << index.error().message();

  SnapshotQueue queue;
  std::atomic<int> mismatches{0};
  auto read_snapshots = [&] {
    while (std::optional<Snapshot> snapshot = queue.pop()) {
      if (snapshot->copy.sorted_ids() != snapshot->ids) ++mismatches;
      for (const std::string& id : snapshot->ids)
        if (snapshot->copy.entry(id) == nullptr) ++mismatches;
      if (!traverse(snapshot->copy, "n0", 3, TraversalOrder::Bfs)) ++mismatches;
      // Structures built at first use, perhaps by two readers of one copy.
      if (!backlinks(snapshot->copy, "n2")) ++mismatches;
      QueryOptions query;
      query.query = "n1";
      if (search_index(snapshot->copy, query).empty()) ++mismatches;
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) workers.emplace_back(read_snapshots);

  for (int i = 0; i < 400; ++i) {
    queue.push(Snapshot{*index, index->sorted_ids()});
    const std::string id = "m" + std::to_string(i / 2);
    if (i % 2 == 0) {
      Result<Node> created = index->create_node(new_node(id, "[[n1]]"));
      ASSERT_TRUE(created) << created.error().message();
    } else {
      Status deleted = index->delete_node(id);
      ASSERT_TRUE(deleted) << deleted.error().message();
    }
    ASSERT_TRUE(index->update_node(new_node("n" + std::to_string(i % 20), std::to_string(i))));
  }
  queue.close();
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace lorewood
