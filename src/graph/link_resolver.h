// LinkResolver: turns a node's links into the nodes (and, with obsidian
// links, the attachments) they name. Every reader of the graph's edges
// (adjacency, backlinks, neighbours, traversal, graph closeness, links())
// goes through it, so each mode has exactly one set of edges.
//
//   LinkResolver resolver(index);
//   resolver.for_each_link(entry,
//       [](const std::string& target) { ... },      // each resolved id, once
//       [](std::string_view text) { ... });         // each unresolved text, once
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
// chosen (graph/nearest_path.h), so the edges never depend on the order of
// the index's maps: the same files give the same graph in every process.
//
// The resolver borrows the index (and the id table): it must not outlive them
// or see the index change. Its lookup tables are built on first need.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graph/id_table.h"
#include "index/graph_index.h"
#include "platform/seeded_hash.h"
#include "platform/unicode_text.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

// The file stem of a relative path: its last component without the final
// extension ("notes/My Note.md" -> "My Note"); empty when it has no file name.
std::string_view file_stem(const std::filesystem::path& relative_path);

// Prefix that keys unresolved texts in the per-node seen set, so that they share
// one key space with resolved ids.
inline constexpr std::string_view kUnresolvedKeyPrefix = "__unresolved__";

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
  // True when the resolved `id` is new (and records it).
  bool add_target(const std::string* id) {
    if (resolved_.contains(id)) return false;
    if (id->starts_with(kUnresolvedKeyPrefix)) {
      std::string_view suffix = std::string_view(*id).substr(kUnresolvedKeyPrefix.size());
      if (unresolved_.contains(suffix)) return false;
      prefixed_suffixes_.insert(suffix);
    }
    resolved_.insert(id);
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
  SmallSet<const std::string*, std::hash<const std::string*>> resolved_;
  SmallSet<std::string_view, SeededHash, TextEqual> unresolved_;
  // Resolved ids that start with kUnresolvedKeyPrefix, without it.
  SmallSet<std::string_view, SeededHash, TextEqual> prefixed_suffixes_;
};

// Lists of positions filed under text keys (a chain through the positions).
class CandidateTable {
 public:
  void reserve(std::size_t positions) {
    heads_.reserve(positions);
    next_.reserve(positions);
  }
  // Files `position` (the next one: positions are added in increasing order).
  void add(std::string_view key, std::uint32_t position);
  // Calls visit(position) for every position filed under `key`.
  template <typename Visit>
  void for_each(std::string_view key, Visit&& visit) const {
    auto found = heads_.find(key);
    if (found == heads_.end()) return;
    for (std::uint32_t at = found->second; at != kNone; at = next_[at]) visit(at);
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::unordered_map<std::string_view, std::uint32_t, SeededHash, TextEqual> heads_;
  std::vector<std::uint32_t> next_;
};

// What one link names: a node, an attachment, or nothing (both null).
struct LinkResolution {
  const std::string* node = nullptr;        // the node's id
  const std::string* attachment = nullptr;  // the attachment's relative path
};

class LinkResolver {
 public:
  // Without `ids`, ids are looked up in the index's map and reported as its key
  // strings; with `ids` (built from the same index), they are looked up in the
  // table and reported as its strings, so `&id - ids->ids().data()` is a position.
  explicit LinkResolver(const GraphIndex& index, const IdTable* ids = nullptr);

  // Strict links: the id that a link text of `from` names, or nullptr.
  // `trimmed` is the text without surrounding white space.
  const std::string* resolve(const NodeIndexEntry& from, std::string_view trimmed);

  // Obsidian links: what a target of `from` names (nothing for a target
  // that is `from` itself, LinkBase::Self: the caller knows that one).
  LinkResolution resolve(const NodeIndexEntry& from, const LinkTarget& target);

  // Walks the entry's links in order and reports each resolved id and each
  // unresolved text (as written) at its first occurrence. Links to
  // attachments and to the note's own headings are neither.
  template <typename OnTarget, typename OnUnresolved>
  void for_each_link(const NodeIndexEntry& entry, OnTarget&& on_target,
                     OnUnresolved&& on_unresolved);

 private:
  // The node table: per position, the id and entry (index.entries() order).
  void build_nodes();
  void build_stem_table();
  void build_name_table();
  void build_attachment_table();
  // Fills targets_ with the resolution of each of trimmed_.
  void resolve_collected(const NodeIndexEntry& from);
  const std::string* id_of(std::string_view text);

  // Obsidian lookups; `from` is the linking note's folded path.
  LinkResolution by_name(std::string_view from, std::string_view key);
  LinkResolution by_path(std::string_view from, std::string_view path);
  const std::string* note_by_name(std::string_view from, std::string_view key);
  const std::string* attachment_by_name(std::string_view from, std::string_view key);

  const GraphIndex& index_;
  const IdTable* ids_;
  const bool obsidian_;
  std::vector<const std::string*> node_ids_;
  std::vector<const NodeIndexEntry*> node_entries_;
  // Built on the first text that is not an id: most graphs link by id only.
  bool stems_built_ = false;
  CandidateTable stems_;  // strict: file stem -> nodes
  bool names_built_ = false;
  CandidateTable names_;  // obsidian: link_name_key of the folded path -> notes
  bool attachments_built_ = false;
  CandidateTable attachment_names_;  // folded file name -> attachments
  std::vector<std::pair<const std::string*, const std::string*>> attachments_;  // path, folded
  // Scratch space of for_each_link, kept to avoid allocating per node.
  std::vector<const std::string*> texts_;
  std::vector<std::string_view> trimmed_;
  std::vector<const std::string*> targets_;
  std::vector<std::optional<std::uint32_t>> positions_;
  LinkSeenSet seen_;
};

template <typename OnTarget, typename OnUnresolved>
void LinkResolver::for_each_link(const NodeIndexEntry& entry, OnTarget&& on_target,
                                 OnUnresolved&& on_unresolved) {
  seen_.clear();
  if (obsidian_) {
    for (const LinkTarget& target : entry.link_targets) {
      LinkResolution found = resolve(entry, target);
      if (found.node != nullptr) {
        if (seen_.add_target(found.node)) on_target(*found.node);
      } else if (found.attachment == nullptr && seen_.add_unresolved(target.target())) {
        on_unresolved(target.target());
      }
    }
    return;
  }
  texts_.clear();
  trimmed_.clear();
  auto collect = [&](const std::string& text) {
    if (text.empty()) return;  // an empty text is no link at all
    texts_.push_back(&text);
    trimmed_.push_back(trim_unicode_whitespace(text));
  };
  for (const std::string& text : entry.metadata.links) collect(text);
  for (const std::string& text : entry.wikilinks) collect(text);
  resolve_collected(entry);
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    if (const std::string* target = targets_[k]) {
      if (seen_.add_target(target)) on_target(*target);
    } else if (seen_.add_unresolved(*texts_[k])) {
      on_unresolved(std::string_view(*texts_[k]));
    }
  }
}

}  // namespace lorewood
