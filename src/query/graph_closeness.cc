/*
 * Scores closeness to a seed set in three tiers: seeds, nodes linked to a seed, and nodes linked
 * to those. raise keeps the largest value it is offered, so the order in which nodes are raised
 * decides nothing.
 */
#include "query/graph_closeness.h"

#include <algorithm>

#include "graph/neighbours.h"

namespace lorewood {

double GraphCloseness::value(std::string_view id) const {
  auto found = values_.find(id);
  return found == values_.end() ? 0.0 : found->second;
}

void GraphCloseness::raise(std::string_view id, double value) {
  auto [it, inserted] = values_.try_emplace(id, value);
  if (!inserted) it->second = std::max(it->second, value);
}

GraphCloseness graph_closeness(const GraphIndex& index, const std::vector<std::string>& seed_ids) {
  GraphCloseness closeness;
  if (seed_ids.empty()) return closeness;
  std::vector<std::string_view> seeds(seed_ids.begin(), seed_ids.end());
  for (std::string_view seed : seeds) closeness.raise(seed, kSeedCloseness);

  std::vector<std::string_view> first;
  for (const std::string* n : neighbours(index, seeds)) {
    closeness.raise(*n, kNeighbourCloseness);
    first.push_back(*n);
  }
  // A seed or first neighbour reached again here keeps its higher value, since raise never lowers
  // one.
  for (const std::string* m : neighbours(index, first))
    closeness.raise(*m, kSecondNeighbourCloseness);
  return closeness;
}

}  // namespace lorewood
