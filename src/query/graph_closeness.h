// Closeness in the link graph to a set of seed nodes, for hybrid search.
//
//   GraphCloseness near = graph_closeness(index, {"alpha"});
//   double g = near.value("beta");   // 0.75 when alpha and beta are linked
//
// A seed has 1.0; a node linked to or from a seed has 0.75; a node two links
// from a seed (in any directions, through any node) has 0.4; every other node
// has none (0). The order of the seeds does not matter. A seed that is not
// indexed still has 1.0 but no neighbours. Links are those of the adjacency
// (graph/adjacency.h).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/graph_index.h"
#include "platform/seeded_hash.h"

namespace lorewood {

inline constexpr double kSeedCloseness = 1.0;
inline constexpr double kNeighbourCloseness = 0.75;
inline constexpr double kSecondNeighbourCloseness = 0.4;

class GraphCloseness {
 public:
  // The closeness of `id`, 0 when it has none.
  double value(std::string_view id) const;
  std::size_t size() const { return values_.size(); }
  // Calls visit(id, value) for every node with a value, in no set order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [id, value] : values_) visit(id, value);
  }

 private:
  friend GraphCloseness graph_closeness(const GraphIndex& index,
                                        const std::vector<std::string>& seed_ids);
  // Raises the value of `id` to at least `value`.
  void raise(std::string_view id, double value);

  // Keys view the seed ids and the index's keys.
  std::unordered_map<std::string_view, double, SeededHash, TextEqual> values_;
};

// Closeness to `seed_ids`; the result views them and the index, so both must
// outlive it. The cost is that of reading the edge lists of the seeds and of
// their neighbours, which the index keeps (graph/links/link_graph.h).
GraphCloseness graph_closeness(const GraphIndex& index, const std::vector<std::string>& seed_ids);

}  // namespace lorewood
