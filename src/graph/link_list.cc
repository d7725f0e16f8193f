/*
 * Lists each link of a node as written, with the node or attachment it resolves to. entry_links
 * picks the mode from the index options: strict mode takes frontmatter link texts, then body
 * wikilinks; obsidian mode takes the occurrences from note_links. One LinkResolver serves a whole
 * call. unresolved_links walks ids in sorted order and keeps only the links that name neither a
 * node nor an attachment.
 */
#include "graph/link_list.h"

#include "graph/link_resolver.h"
#include "wikilink/link_fold.h"
#include "wikilink/vault_links.h"
#include "wikilink/wikilink.h"

namespace lorewood {
namespace {

// The resolver hands back pointers into the index's tables; an owned copy keeps each ResolvedLink
// valid after the index changes.
std::optional<std::string> copy_of(const std::string* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(*text);
}

void add_strict_links(const NodeIndexEntry& entry, LinkResolver& resolver,
                      std::vector<ResolvedLink>& out) {
  for (const std::string& text : entry.metadata.links) {
    if (text.empty()) continue;  // an empty text is no link at all
    // Only the lookup key is trimmed; text and target keep the frontmatter entry as written.
    out.push_back(ResolvedLink{LinkKind::Frontmatter, text, text,
                               copy_of(resolver.resolve(entry, trim_unicode_whitespace(text))),
                               std::nullopt});
  }
  for_each_wikilink(*entry.body, [&](std::string_view inner) {
    std::string_view target = wikilink_target(inner);
    if (target.empty()) return;
    out.push_back(ResolvedLink{LinkKind::Wikilink, "[[" + std::string(inner) + "]]",
                               std::string(target), copy_of(resolver.resolve(entry, target)),
                               std::nullopt});
  });
}

void add_obsidian_links(const std::string& id, const NodeIndexEntry& entry, LinkResolver& resolver,
                        std::vector<ResolvedLink>& out) {
  for (LinkOccurrence& link : note_links(entry.metadata, *entry.body)) {
    // The text is moved but the target copied, because link.target is read again below to build
    // the LinkTarget.
    ResolvedLink resolved{link.kind, std::move(link.text), link.target, std::nullopt, std::nullopt};
    if (link.base == LinkBase::Self) {
      // The resolver reports nothing for a link to the note itself, so the node is filled in here
      // with the note's own id.
      resolved.node = id;
    } else {
      const LinkTarget target(link.base, link.target, link.path, fold_link_text(link.path));
      LinkResolution found = resolver.resolve(entry, target);
      resolved.node = copy_of(found.node);
      resolved.attachment = copy_of(found.attachment);
    }
    out.push_back(std::move(resolved));
  }
}

std::vector<ResolvedLink> entry_links(const GraphIndex& index, const std::string& id,
                                      const NodeIndexEntry& entry, LinkResolver& resolver) {
  std::vector<ResolvedLink> links;
  if (index.options().links == LinkStyle::Obsidian)
    add_obsidian_links(id, entry, resolver, links);
  else
    add_strict_links(entry, resolver, links);
  return links;
}

}  // namespace

Result<std::vector<ResolvedLink>> links_of(const GraphIndex& index, std::string_view id) {
  const NodeIndexEntry* entry = index.entry(id);
  if (entry == nullptr) return fail(LorewoodError::node_not_found(std::string(id)));
  LinkResolver resolver(index);
  return entry_links(index, std::string(id), *entry, resolver);
}

std::vector<UnresolvedLink> unresolved_links(const GraphIndex& index) {
  LinkResolver resolver(index);
  std::vector<UnresolvedLink> open;
  for (const std::string& id : index.sorted_ids()) {
    for (ResolvedLink& link : entry_links(index, id, *index.entry(id), resolver))
      if (!link.node && !link.attachment) open.push_back(UnresolvedLink{id, std::move(link)});
  }
  return open;
}

}  // namespace lorewood
