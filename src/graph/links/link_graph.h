// LinkGraph: the graph's resolved edges, kept with the index and brought up
// to date by every change of its entries, so that readers (backlinks,
// traversal, hybrid search, recall bundles) answer in time proportional to
// what they return.
//
//   LinkGraph graph(/*obsidian=*/false);
//   graph.build(entries, attachments, /*threads=*/2);   // every entry at once
//   graph.add(entry);                                    // an entry came
//   graph.remove(entry);                                 // one left
//   std::optional<std::uint32_t> alpha = graph.slot_of("alpha");
//   for (std::uint32_t s : graph.incoming(*alpha)) ... graph.id(s) ...
//
// Per node (by slot, link_tables.h): the nodes it links to in link order, the
// nodes that link to it ascending by id, and its link texts that name nothing
// (link_lookup.h has the rules; the lists equal those a resolution of every
// link from scratch gives). A change re-resolves only the links its outcome
// can depend on:
// - a node that leaves changes the links that named it (its incoming list,
//   and the links whose seen set hid it, link_lookup.h);
// - a node that comes, or an attachment that comes or goes, changes only
//   links whose resolution looked its id or name up and did not settle on a
//   node by id. Each node's such lookups are kept under their keys
//   (link_lookup_key), and the nodes filed under the keys that the change
//   touches are resolved again.
// So adding or removing a file that shares a name with others re-targets
// exactly the links that pick the nearest of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/links/link_tables.h"
#include "graph/links/slot_lists.h"
#include "platform/seeded_hash.h"

namespace lorewood {

class LinkGraph {
 public:
  explicit LinkGraph(bool obsidian = false) : tables_(obsidian) {}

  // Replaces everything by the edges of `entries` (and, with obsidian links,
  // the attachments: relative path -> folded path), resolving on up to
  // `threads` threads.
  void build(std::span<const NodeIndexEntry* const> entries,
             const TextMap<std::string>& attachments, unsigned threads);
  // An entry came (its id must not be in the graph) or left.
  void add(const NodeIndexEntry& entry);
  void remove(const NodeIndexEntry& entry);
  // An attachment came or left (obsidian links).
  void add_attachment(std::string_view path, std::string_view folded);
  void remove_attachment(std::string_view path, std::string_view folded);

  const LinkTables& tables() const { return tables_; }
  std::optional<std::uint32_t> slot_of(std::string_view id) const { return tables_.find_id(id); }
  const std::string& id(std::uint32_t slot) const { return tables_.id(slot); }

  // The nodes `slot` links to, in link order, each once.
  std::span<const std::uint32_t> outgoing(std::uint32_t slot) const { return out_.get(slot); }
  // The nodes that link to `slot`, ascending by id, each once.
  std::span<const std::uint32_t> incoming(std::uint32_t slot) const { return in_.get(slot); }
  // The link texts of `slot` that name nothing, as written, in link order, each once.
  std::span<const std::string> unresolved(std::uint32_t slot) const;

  std::size_t memory_bytes() const;

 private:
  // One node's links, resolved.
  struct Resolved {
    std::vector<std::uint32_t> targets;
    std::vector<std::string> unresolved;
    std::vector<std::uint64_t> keys;  // sorted, each once
  };
  Resolved resolve(std::uint32_t slot) const;
  // Puts a node's resolved links in place of its old ones.
  void apply(std::uint32_t slot, Resolved resolved);
  void resolve_again(const std::vector<std::uint32_t>& slots);
  // The nodes filed under the lookup keys, each once.
  std::vector<std::uint32_t> filed_under(std::initializer_list<std::uint64_t> keys) const;
  void file_keys(std::uint32_t slot, const std::vector<std::uint64_t>& keys);
  void unfile_keys(std::uint32_t slot);
  void add_incoming(std::uint32_t target, std::uint32_t source);
  void remove_incoming(std::uint32_t target, std::uint32_t source);
  void make_room(std::uint32_t slot);

  LinkTables tables_;
  SlotLists out_, in_;
  std::unordered_map<std::uint32_t, std::vector<std::string>> unresolved_;
  // Lookup key -> the nodes whose resolution made that lookup, and back.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> filed_;
  std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> keys_;
};

}  // namespace lorewood
