// The nodes next to a set of nodes in the link graph, from the edges the
// index keeps (graph/links/link_graph.h).
//
//   std::vector<const std::string*> near = neighbours(index, {"alpha"});
//
// A node is a neighbour of x when x links to it or it links to x, exactly as
// `adjacency(index).outgoing(x)` and `.incoming(x)` list them. Ids that are
// not indexed have no neighbours. The cost is that of the lists read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/graph_index.h"

namespace lorewood {

// The neighbours of any of `ids`, each once, as pointers to the index's ids,
// in an unspecified order.
std::vector<const std::string*> neighbours(const GraphIndex& index,
                                           std::span<const std::string_view> ids);

}  // namespace lorewood
