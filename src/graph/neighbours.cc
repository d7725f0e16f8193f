/*
 * Looks up each id's slot in the index's link graph and adds its outgoing targets, then its
 * incoming sources. A set of slots already seen keeps each neighbour once, and the result follows
 * first-discovery order.
 */
#include "graph/neighbours.h"

#include <unordered_set>

#include "graph/links/link_graph.h"

namespace lorewood {

std::vector<const std::string*> neighbours(const GraphIndex& index,
                                           std::span<const std::string_view> ids) {
  const LinkGraph& links = index.derived().links(index);
  std::unordered_set<std::uint32_t> found;
  std::vector<const std::string*> result;
  auto add = [&](std::uint32_t slot) {
    if (found.insert(slot).second) result.push_back(&links.id(slot));
  };
  for (std::string_view id : ids) {
    const std::optional<std::uint32_t> slot = links.slot_of(id);
    // An id with no slot is not indexed and is skipped.
    if (!slot) continue;
    for (std::uint32_t target : links.outgoing(*slot)) add(target);
    for (std::uint32_t source : links.incoming(*slot)) add(source);
  }
  return result;
}

}  // namespace lorewood
