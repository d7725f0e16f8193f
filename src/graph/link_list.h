// Every link of a node as written, each with what it names: what a person
// checking a vault, or an agent explaining an edge, needs to see.
//
//   Result<std::vector<ResolvedLink>> links = links_of(index, "notes/Plan");
//   for (const ResolvedLink& link : *links)
//     ... link.text ("[[Goals|our goals]]"), link.target ("Goals"),
//         link.kind, link.node ("notes/Goals"), link.attachment
//
//   std::vector<UnresolvedLink> open = unresolved_links(index);  // whole graph
//
// The links are those of the index's mode, in the order written, repeats
// included: with strict links the frontmatter `links`, then every bracketed
// occurrence of the body (wikilink/wikilink.h); with obsidian links those of
// wikilink/vault_links.h. Each is resolved by graph/link_resolver.h, so the
// distinct nodes listed are exactly the node's outgoing edges, plus the note
// itself for links to its own headings. The body is read from the index.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/lorewood_error.h"
#include "index/graph_index.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

struct ResolvedLink {
  LinkKind kind = LinkKind::Wikilink;
  std::string text;                       // the whole link as written
  std::string target;                     // its target, heading and alias cut
  std::optional<std::string> node;        // the id of the node it names
  std::optional<std::string> attachment;  // the relative path of the file it names

  bool operator==(const ResolvedLink&) const = default;
};

struct UnresolvedLink {
  std::string source;  // the id of the linking node
  ResolvedLink link;   // a link that names neither a node nor an attachment
};

// The links of node `id`. NodeNotFound when it is not indexed.
Result<std::vector<ResolvedLink>> links_of(const GraphIndex& index, std::string_view id);

// The links of the whole graph that name nothing, by linking id ascending,
// then in the order written.
std::vector<UnresolvedLink> unresolved_links(const GraphIndex& index);

}  // namespace lorewood
