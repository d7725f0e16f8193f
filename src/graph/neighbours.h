// The nodes next to a set of nodes in the link graph, found without building
// the whole adjacency.
//
//   EntryWalk walk(index);
//   LinkResolver resolver(index);
//   std::vector<const std::string*> near = neighbours(index, walk, resolver, {"alpha"});
//
// A node is a neighbour of x when x links to it or it links to x, exactly as
// `adjacency(index).outgoing(x)` and `.incoming(x)` list them. The outgoing
// side resolves only the given nodes' links. For the incoming side, only nodes
// with a link key of one of the names x is known by (graph/name_keys.h) have
// their links resolved in full. Ids that are not indexed have no neighbours.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/link_resolver.h"
#include "index/entry_walk.h"
#include "index/graph_index.h"

namespace lorewood {

// The neighbours of any of `ids`, each once, as pointers to the index's keys,
// in an unspecified order. `walk` and `resolver` must be built on `index`.
std::vector<const std::string*> neighbours(const GraphIndex& index, const EntryWalk& walk,
                                           LinkResolver& resolver,
                                           std::span<const std::string_view> ids);

}  // namespace lorewood
