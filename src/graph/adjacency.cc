/*
 * Turns the index's resolved links into a GraphAdjacency and answers per-node lookups from it.
 * adjacency_of walks the ids in IdTable order and maps each LinkGraph slot to a dense table
 * position through its id. It appends every node's outgoing, incoming and unresolved lists to flat
 * arrays, recording the running size after each node as that node's end offset. The accessors find
 * an id's position and slice the flat array between its two offsets; an id missing from the table
 * gives an empty list.
 */
#include "graph/adjacency.h"

#include <algorithm>

namespace lorewood {

// For offsets {0,2,2,5}, position 1 gets the empty range [2,2) and position 2 gets items[2..5).
// The IdList points into this adjacency's arrays, so it must not outlive it.
GraphAdjacency::IdList GraphAdjacency::list(std::string_view id,
                                            const std::vector<std::uint32_t>& offsets,
                                            const std::vector<std::uint32_t>& items) const {
  auto position = table_.find(id);
  if (!position) return {};
  std::span<const std::uint32_t> all(items);
  return IdList(table_.ids().data(),
                all.subspan(offsets[*position], offsets[*position + 1] - offsets[*position]));
}

GraphAdjacency::IdList GraphAdjacency::outgoing(std::string_view id) const {
  return list(id, out_offsets_, out_targets_);
}

GraphAdjacency::IdList GraphAdjacency::incoming(std::string_view id) const {
  return list(id, in_offsets_, in_sources_);
}

std::span<const std::string> GraphAdjacency::unresolved(std::string_view id) const {
  auto position = table_.find(id);
  if (!position) return {};
  std::span<const std::string> all(unresolved_texts_);
  return all.subspan(unresolved_offsets_[*position],
                     unresolved_offsets_[*position + 1] - unresolved_offsets_[*position]);
}

GraphAdjacency adjacency_of(const LinkGraph& links, const GraphIndex& index) {
  GraphAdjacency graph;
  graph.table_ = IdTable(index);
  const std::size_t n = index.size();
  // LinkGraph slots and table positions can number nodes differently, so a slot is translated by
  // looking up its id, which must be in the table.
  auto position = [&](std::uint32_t slot) { return *graph.table_.find(links.id(slot)); };
  graph.out_offsets_.reserve(n + 1);
  graph.in_offsets_.reserve(n + 1);
  graph.unresolved_offsets_.reserve(n + 1);
  // Each offset array starts at 0 and gains one entry per node, giving n + 1 entries, so offsets[k
  // + 1] exists for every position.
  graph.out_offsets_.push_back(0);
  graph.in_offsets_.push_back(0);
  graph.unresolved_offsets_.push_back(0);
  // Positions follow the iteration order of the entries, as in the table.
  for (const std::string& id : graph.table_.ids()) {
    const std::uint32_t slot = *links.slot_of(id);
    for (std::uint32_t target : links.outgoing(slot))
      graph.out_targets_.push_back(position(target));
    for (std::uint32_t source : links.incoming(slot)) graph.in_sources_.push_back(position(source));
    for (const std::string& text : links.unresolved(slot)) graph.unresolved_texts_.push_back(text);
    graph.out_offsets_.push_back(static_cast<std::uint32_t>(graph.out_targets_.size()));
    graph.in_offsets_.push_back(static_cast<std::uint32_t>(graph.in_sources_.size()));
    graph.unresolved_offsets_.push_back(static_cast<std::uint32_t>(graph.unresolved_texts_.size()));
  }
  return graph;
}

GraphAdjacency adjacency(const GraphIndex& index) {
  return adjacency_of(index.derived().links(index), index);
}

GraphAdjacency resolved_adjacency(const GraphIndex& index) {
  std::vector<const NodeIndexEntry*> entries;
  entries.reserve(index.size());
  for (const auto& [id, entry] : index.entries()) entries.push_back(&entry);
  // A separate LinkGraph in the same link mode, built on one thread, sharing nothing with the one
  // the index keeps.
  LinkGraph links(index.options().links == LinkStyle::Obsidian);
  links.build(entries, index.attachments(), 1);
  return adjacency_of(links, index);
}

Result<std::vector<std::string>> backlinks(const GraphIndex& index, std::string_view id) {
  const LinkGraph& links = index.derived().links(index);
  const std::optional<std::uint32_t> slot = links.slot_of(id);
  if (!slot) return fail(LorewoodError::node_not_found(std::string(id)));
  std::vector<std::string> sources;
  sources.reserve(links.incoming(*slot).size());
  for (std::uint32_t source : links.incoming(*slot)) sources.push_back(links.id(source));
  return sources;
}

}  // namespace lorewood
