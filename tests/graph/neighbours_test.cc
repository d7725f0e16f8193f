/*
 * Checks neighbours(), which returns the ids linked to or from any of a set of ids. It compares
 * the results with expectations on a small hand-built graph, and with an answer built from the
 * full adjacency on random graphs. found_neighbours and adjacency_neighbours both turn their
 * results into sorted id lists, so one EXPECT_EQ can compare them.
 */
#include "graph/neighbours.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graph/adjacency.h"
#include "graph_fixture.h"

namespace lorewood {
namespace {

using testing::MemoryGraph;
using Ids = std::vector<std::string>;

// Duplicates are not removed here, so equality with adjacency_neighbours also requires
// neighbours() to report each id only once.
Ids found_neighbours(const GraphIndex& index, const Ids& of) {
  std::vector<std::string_view> views(of.begin(), of.end());
  Ids ids;
  for (const std::string* id : neighbours(index, views)) ids.push_back(*id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

Ids adjacency_neighbours(const GraphAdjacency& graph, const Ids& of) {
  Ids ids;
  for (const std::string& id : of) {
    for (const std::string& n : graph.outgoing(id)) ids.push_back(n);
    for (const std::string& n : graph.incoming(id)) ids.push_back(n);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

TEST(Neighbours, BothDirectionsByIdAndStem) {
  MemoryGraph graph;
  graph.add("a", {"b"}, "[[My Note]]")
      .add("b", {}, "")
      .add("c", {" a "}, "")
      .add("n1", {}, "", "dir/My Note.md")
      .add("d", {"ghost"}, "[[c]]");
  EXPECT_EQ(found_neighbours(graph.index(), {"a"}), (Ids{"b", "c", "n1"}));
  EXPECT_EQ(found_neighbours(graph.index(), {"n1"}), (Ids{"a"}));
  // ghost is only an unresolved link target of d, so it adds nothing; d appears because its body
  // links c.
  EXPECT_EQ(found_neighbours(graph.index(), {"c", "ghost"}), (Ids{"a", "d"}));
  EXPECT_EQ(found_neighbours(graph.index(), {"ghost"}), Ids{});
}

// The shortcut must agree with the full adjacency on graphs full of stems,
// shared stems, blanks, self-links and texts spelled like unresolved keys.
TEST(Neighbours, AgreeWithTheFullAdjacencyOnRandomGraphs) {
  std::mt19937 random(777);
  for (int round = 0; round < 30; ++round) {
    // Odd rounds use the vault options and even rounds use the defaults.
    MemoryGraph graph(round % 2 ? IndexOptions::vault() : IndexOptions{});
    Ids ids = graph.add_random(random, 14);
    GraphAdjacency adj = adjacency(graph.index());
    for (std::size_t k = 0; k < ids.size(); ++k) {
      Ids of = {ids[k], ids[(k * 7 + 3) % ids.size()], "not indexed"};
      EXPECT_EQ(found_neighbours(graph.index(), of), adjacency_neighbours(adj, of))
          << "round " << round << " ids " << of[0] << ", " << of[1];
    }
  }
}

}  // namespace
}  // namespace lorewood
