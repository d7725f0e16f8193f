// LinkResolver: what one link of a note names, in the index's link mode,
// looked up in the link tables the index keeps (graph/links/link_graph.h).
//
//   LinkResolver resolver(index);
//   const std::string* id = resolver.resolve(entry, "Plan");          // strict links
//   LinkResolution named = resolver.resolve(entry, target);           // obsidian links
//
// The rules of both modes are written once, in graph/links/link_lookup.h;
// every reader of the graph's edges (adjacency, backlinks, traversal, graph
// closeness, links()) gets them from there, so each mode has exactly one set
// of edges. The resolver borrows the index: it must not outlive it or see it
// change.
#pragma once

#include <string>
#include <string_view>

#include "graph/links/link_lookup.h"
#include "index/graph_index.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

// What one link names: a node, an attachment, or nothing (both null).
struct LinkResolution {
  const std::string* node = nullptr;        // the node's id
  const std::string* attachment = nullptr;  // the attachment's relative path
};

class LinkResolver {
 public:
  explicit LinkResolver(const GraphIndex& index);

  // Strict links: the id that a link text of `from` names, or nullptr.
  // `trimmed` is the text without surrounding white space.
  const std::string* resolve(const NodeIndexEntry& from, std::string_view trimmed);

  // Obsidian links: what a target of `from` names (nothing for a target
  // that is `from` itself, LinkBase::Self: the caller knows that one).
  LinkResolution resolve(const NodeIndexEntry& from, const LinkTarget& target);

 private:
  const LinkTables& tables_;
  LinkLookup lookup_;
};

}  // namespace lorewood
