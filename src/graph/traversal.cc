/*
 * Runs both traversals through one Walk template, which takes a callable returning an id's
 * outgoing neighbours. run_walk checks that the start exists and hands Walk the index's own key,
 * so the views held in the visited set live as long as the index. Breadth-first reads the reached
 * list as its queue, while depth-first keeps a stack of frames. Both record each node's depth and
 * parent index, and TraversalResult::node rebuilds a route by following parents back to the start.
 */
#include "graph/traversal.h"

#include <unordered_set>

#include "graph/links/link_graph.h"

namespace lorewood {
namespace {

using Neighbours = std::vector<std::string_view>;
using VisitedSet = std::unordered_set<std::string_view, SeededHash, TextEqual>;

// The walk itself, over any source of neighbour lists. `neighbours(id)` returns
// views that stay valid for the whole walk; `start` is such a view too.
template <typename NeighboursOf>
class Walk {
 public:
  Walk(TraversalResult& result, NeighboursOf& neighbours_of)
      : result_(result), neighbours_of_(neighbours_of) {}

  void run(std::string_view start) {
    // The start is marked visited first, so an edge back to it is never reported as a new node.
    visited_.insert(start);
    views_.push_back(start);
    result_.reached.push_back(ReachedNode{std::string(start), 0, ReachedNode::kNoParent});
    if (result_.order == TraversalOrder::Bfs)
      breadth_first();
    else
      depth_first();
  }

 private:
  // Reports `id` as reached from node `parent` if it is new; returns its index.
  std::optional<std::size_t> discover(std::string_view id, std::size_t parent) {
    // A repeated id is dropped here, so a node keeps the depth and parent of its first discovery,
    // even when depth-first later finds a shorter route.
    if (!visited_.insert(id).second) return std::nullopt;
    views_.push_back(id);
    std::uint32_t depth = result_.reached[parent].depth + 1;
    result_.reached.push_back(ReachedNode{std::string(id), depth, parent});
    return result_.reached.size() - 1;
  }

  // With max_depth 0 the start is reached but never expanded, so the result holds only the start.
  bool expands(std::size_t k) const { return result_.reached[k].depth < result_.max_depth; }

  // The reached list doubles as the queue: discovery order is queue order.
  void breadth_first() {
    // The loop uses an index and re-reads size() because discover appends to reached while the
    // loop runs, and each append may reallocate it.
    for (std::size_t k = 0; k < result_.reached.size(); ++k) {
      if (!expands(k)) continue;
      for (std::string_view next : neighbours_of_(views_[k])) discover(next, k);
    }
  }

  // Pre-order with an explicit stack: a frame per node on the current route,
  // resuming at its next unexamined neighbour.
  void depth_first() {
    struct Frame {
      std::size_t node;
      Neighbours neighbours;
      std::size_t next = 0;
    };
    std::vector<Frame> route;
    if (expands(0)) route.push_back(Frame{0, neighbours_of_(views_[0])});
    while (!route.empty()) {
      // top is fetched again on every iteration because the push_back below may reallocate route.
      Frame& top = route.back();
      if (top.next == top.neighbours.size()) {
        route.pop_back();
        continue;
      }
      // next advances before the child is pushed, so when the child's frame pops, this frame
      // resumes at the following neighbour.
      std::string_view next = top.neighbours[top.next++];
      std::optional<std::size_t> child = discover(next, top.node);
      // Neighbour lists are fetched only for nodes that will be expanded; a child at max_depth is
      // recorded but gets no frame.
      if (child && expands(*child)) route.push_back(Frame{*child, neighbours_of_(next)});
    }
  }

  TraversalResult& result_;
  NeighboursOf& neighbours_of_;
  VisitedSet visited_;
  // views_[k] is the id of reached[k], as a view that outlives the walk.
  std::vector<std::string_view> views_;
};

template <typename NeighboursOf>
Result<TraversalResult> run_walk(const GraphIndex& index, std::string_view start,
                                 std::uint32_t max_depth, TraversalOrder order,
                                 NeighboursOf neighbours_of) {
  auto it = index.entries().find(start);
  if (it == index.entries().end()) return fail(LorewoodError::node_not_found(std::string(start)));
  // start keeps the caller's text, while the walk runs on the index's stored key from the found
  // entry.
  TraversalResult result{std::string(start), order, max_depth, {}};
  Walk<NeighboursOf> walk(result, neighbours_of);
  walk.run((*it).first);
  return result;
}

}  // namespace

// Only bytes 'A' to 'Z' change, so UTF-8 sequences and other bytes pass through untouched.
std::string lower_ascii_letters(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

std::optional<TraversalOrder> parse_order(std::string_view text) {
  const std::string lowered = lower_ascii_letters(text);
  if (lowered == "bfs") return TraversalOrder::Bfs;
  if (lowered == "dfs") return TraversalOrder::Dfs;
  return std::nullopt;
}

std::string_view order_name(TraversalOrder order) {
  return order == TraversalOrder::Bfs ? "bfs" : "dfs";
}

TraversalNode TraversalResult::node(std::size_t k) const {
  TraversalNode out{reached[k].id, reached[k].depth, {}};
  // Each parent's depth is one less than its child's, so the parent chain holds exactly depth + 1
  // ids and fills path from the back.
  out.path.resize(static_cast<std::size_t>(reached[k].depth) + 1);
  for (std::size_t at = k, slot = out.path.size(); at != ReachedNode::kNoParent;
       at = reached[at].parent)
    out.path[--slot] = reached[at].id;
  return out;
}

std::vector<TraversalNode> TraversalResult::nodes() const {
  std::vector<TraversalNode> out;
  out.reserve(reached.size());
  for (std::size_t k = 0; k < reached.size(); ++k) out.push_back(node(k));
  return out;
}

Result<TraversalResult> traverse(const GraphAdjacency& graph, const GraphIndex& index,
                                 std::string_view start, std::uint32_t max_depth,
                                 TraversalOrder order) {
  auto neighbours_of = [&graph](std::string_view id) {
    // The views point into graph's ids, so graph must outlive the walk.
    GraphAdjacency::IdList targets = graph.outgoing(id);
    return Neighbours(targets.begin(), targets.end());
  };
  return run_walk(index, start, max_depth, order, neighbours_of);
}

Result<TraversalResult> traverse(const GraphIndex& index, std::string_view start,
                                 std::uint32_t max_depth, TraversalOrder order) {
  const LinkGraph& links = index.derived().links(index);
  auto neighbours_of = [&](std::string_view id) {
    Neighbours out;
    // An id the link graph has no slot for has no outgoing neighbours.
    if (std::optional<std::uint32_t> slot = links.slot_of(id))
      for (std::uint32_t target : links.outgoing(*slot)) out.push_back(links.id(target));
    return out;
  };
  return run_walk(index, start, max_depth, order, neighbours_of);
}

}  // namespace lorewood
