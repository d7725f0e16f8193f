// LinkLookup: resolves the links of notes against the link tables, the one
// place where each link mode's rules are written.
//
//   LinkLookup lookup(tables);
//   lookup.for_each_link(entry,
//       [](std::uint32_t slot) { ... },           // each node linked to, once
//       [](std::string_view text) { ... });       // each text naming nothing, once
//
// Strict links (the entry's frontmatter `links`, then its wikilinks): a text,
// trimmed of Unicode white space, names the node with that id, or else the
// node whose file stem it is (exact, case-sensitive).
//
// Obsidian links (the entry's link_targets, see wikilink/vault_links.h):
// - a name ([[Note]], [[dir/Note]], frontmatter entries) names the node with
//   that id (exact), or else a note whose path, without ".md" and compared
//   folded (case and Unicode form ignored), is the name or ends with "/" and
//   the name, ".md" being optional in the name; or else an attachment (a file
//   that is not Markdown) by the same rule;
// - a path from the root ([x](/dir/a.md)) or from the linking note's folder
//   ([x](../a.md), [x](./a)) names the note or attachment at that path,
//   compared folded, ".md" optional; a path ending in "/" names its folder's
//   index.md or README.md ("a.md/" names a.md, as sites address it);
// - a bare Markdown path ([x](dir/a.md)) is taken from the note's folder
//   first, and as a name when nothing is there;
// - a heading or block of the note itself ([[#h]], [x](#h)) is no edge.
// Whenever a name fits several files, the one nearest to the linking note is
// chosen (graph/links/nearest_path.h), so the edges never depend on the order
// of the index's maps: the same files give the same graph in every process.
//
// With a key list, the lookup also records the key of every table lookup that
// could change its answer when nodes or attachments come or go (link_keys.h):
// all of them except an id lookup that found its node, whose answer changes
// only when that node leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "graph/links/link_tables.h"
#include "platform/seeded_hash.h"
#include "platform/text_list.h"
#include "platform/unicode_text.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

// Prefix that keys unresolved texts in the per-node seen set, so that they share
// one key space with resolved ids.
inline constexpr std::string_view kUnresolvedKeyPrefix = "__unresolved__";

// The tables a lookup consults, for the keys it records.
enum class LinkTable : std::uint8_t { Ids, Names, Attachments };

// The key under which a lookup of `text` in `table` is recorded.
std::uint64_t link_lookup_key(LinkTable table, std::string_view text);

// A set that stays a plain vector while small, then switches to hashing.
template <typename T, typename Hash, typename Eq = std::equal_to<T>>
class SmallSet {
 public:
  bool contains(const T& value) const {
    if (!hashed_.empty()) return hashed_.contains(value);
    for (const T& item : items_)
      if (Eq{}(item, value)) return true;
    return false;
  }
  // Empties the set; a large hashed set is released rather than cleared, so that
  // clearing costs no more than filling did.
  void clear() {
    items_.clear();
    if (!hashed_.empty()) hashed_ = {};
  }

  // Adds the value; false when it was already present.
  bool insert(const T& value) {
    if (contains(value)) return false;
    if (hashed_.empty() && items_.size() < kLinearLimit) {
      items_.push_back(value);
      return true;
    }
    if (hashed_.empty()) hashed_.insert(items_.begin(), items_.end());
    hashed_.insert(value);
    return true;
  }

 private:
  static constexpr std::size_t kLinearLimit = 16;
  std::vector<T> items_;
  std::unordered_set<T, Hash, Eq> hashed_;
};

// The keys one node's walk has met. Resolved ids and unresolved texts share one
// key space: the text t is keyed kUnresolvedKeyPrefix + t, so it collides with a
// resolved id spelled that way (either one then hides the other).
class LinkSeenSet {
 public:
  // True when the node `slot` with `id` is new (and records it).
  bool add_target(std::uint32_t slot, std::string_view id) {
    if (resolved_.contains(slot)) return false;
    if (id.starts_with(kUnresolvedKeyPrefix)) {
      std::string_view suffix = id.substr(kUnresolvedKeyPrefix.size());
      if (unresolved_.contains(suffix)) return false;
      prefixed_suffixes_.insert(suffix);
    }
    resolved_.insert(slot);
    return true;
  }

  void clear() {
    resolved_.clear();
    unresolved_.clear();
    prefixed_suffixes_.clear();
  }

  // True when the unresolved `text` is new (and records it).
  bool add_unresolved(std::string_view text) {
    if (unresolved_.contains(text) || prefixed_suffixes_.contains(text)) return false;
    unresolved_.insert(text);
    return true;
  }

 private:
  SmallSet<std::uint32_t, std::hash<std::uint32_t>> resolved_;
  SmallSet<std::string_view, SeededHash, TextEqual> unresolved_;
  // Resolved ids that start with kUnresolvedKeyPrefix, without it.
  SmallSet<std::string_view, SeededHash, TextEqual> prefixed_suffixes_;
};

// What one link names: a node, an attachment, or nothing.
struct LinkNamed {
  std::optional<std::uint32_t> node;                   // the node's slot
  const LinkTables::Attachment* attachment = nullptr;  // the attachment
};

class LinkLookup {
 public:
  // `keys`, when given, receives the keys of the lookups made (see above).
  explicit LinkLookup(const LinkTables& tables, std::vector<std::uint64_t>* keys = nullptr)
      : tables_(tables), keys_(keys) {}

  // Strict links: the node a link text of `from` names. `trimmed` is the text
  // without surrounding white space.
  std::optional<std::uint32_t> resolve(const NodeIndexEntry& from, std::string_view trimmed);

  // Obsidian links: what a target of `from` names (nothing for a target
  // that is `from` itself, LinkBase::Self: the caller knows that one).
  LinkNamed resolve(const NodeIndexEntry& from, const LinkTarget& target);

  // Walks the entry's links in order and reports each node linked to and each
  // unresolved text (as written) at its first occurrence. Links to
  // attachments and to the note's own headings are neither.
  template <typename OnTarget, typename OnUnresolved>
  void for_each_link(const NodeIndexEntry& entry, OnTarget&& on_target,
                     OnUnresolved&& on_unresolved);

 private:
  // Lookups in the tables, each recorded as described above.
  std::optional<std::uint32_t> find_id(std::string_view id);
  template <typename Visit>
  void for_each_named(std::string_view name, Visit&& visit) {
    record(LinkTable::Names, name);
    tables_.for_each_named(name, visit);
  }
  template <typename Visit>
  void for_each_attachment(std::string_view name, Visit&& visit) {
    record(LinkTable::Attachments, name);
    tables_.for_each_attachment(name, visit);
  }
  void record(LinkTable table, std::string_view key) {
    if (keys_ != nullptr) keys_->push_back(link_lookup_key(table, key));
  }

  // Obsidian lookups; `from` is the linking note's relative path.
  LinkNamed by_name(std::string_view from, std::string_view key);
  LinkNamed by_path(std::string_view from, std::string_view path);
  std::optional<std::uint32_t> note_by_name(std::string_view from, std::string_view key);
  const LinkTables::Attachment* attachment_by_name(std::string_view from, std::string_view key);

  // The texts of a strict note: frontmatter links, then wikilinks.
  const std::vector<std::string>& links_of(const NodeIndexEntry& entry) const;
  const TextList& wikilinks_of(const NodeIndexEntry& entry) const;
  const std::vector<LinkTarget>& targets_of(const NodeIndexEntry& entry) const;
  std::string_view id_of(std::uint32_t slot) const { return tables_.id(slot); }

  const LinkTables& tables_;
  std::vector<std::uint64_t>* keys_;
  LinkSeenSet seen_;
};

template <typename OnTarget, typename OnUnresolved>
void LinkLookup::for_each_link(const NodeIndexEntry& entry, OnTarget&& on_target,
                               OnUnresolved&& on_unresolved) {
  seen_.clear();
  if (tables_.obsidian()) {
    for (const LinkTarget& target : targets_of(entry)) {
      LinkNamed found = resolve(entry, target);
      if (found.node) {
        if (seen_.add_target(*found.node, id_of(*found.node))) on_target(*found.node);
      } else if (found.attachment == nullptr && seen_.add_unresolved(target.target())) {
        on_unresolved(target.target());
      }
    }
    return;
  }
  auto visit = [&](std::string_view text) {
    if (text.empty()) return;  // an empty text is no link at all
    if (std::optional<std::uint32_t> target = resolve(entry, trim_unicode_whitespace(text))) {
      if (seen_.add_target(*target, id_of(*target))) on_target(*target);
    } else if (seen_.add_unresolved(text)) {
      on_unresolved(text);
    }
  };
  for (const std::string& text : links_of(entry)) visit(text);
  for (std::string_view text : wikilinks_of(entry)) visit(text);
}

}  // namespace lorewood
