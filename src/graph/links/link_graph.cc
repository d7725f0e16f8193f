/*
 * Keeps the resolved edges of the index: per slot its outgoing targets in link order, its incoming
 * sources ascending by id, and its unresolved texts. It also keeps the lookup keys each resolution
 * consulted, mirrored as filed_ (key to slots) and keys_ (slot to keys). build resolves every
 * entry from scratch in parallel parts and assembles both directions with a counting sort. The
 * incremental changes update the tables first, then re-resolve only the slots filed under the keys
 * they touch.
 */
#include "graph/links/link_graph.h"

#include <algorithm>

#include "graph/links/link_lookup.h"
#include "index/graph_index.h"
#include "platform/parallel.h"

namespace lorewood {

namespace {

// Below this many nodes a part, a thread costs more than it saves.
constexpr std::size_t kNodesPerPart = 4096;

}  // namespace

std::span<const std::string> LinkGraph::unresolved(std::uint32_t slot) const {
  auto found = unresolved_.find(slot);
  if (found == unresolved_.end()) return {};
  return found->second;
}

// LinkLookup records every key it consults into resolved.keys; sorting and deduplicating files
// each key once per slot. The graph is only read here, and build's parts call this in parallel.
LinkGraph::Resolved LinkGraph::resolve(std::uint32_t slot) const {
  Resolved resolved;
  LinkLookup lookup(tables_, &resolved.keys);
  lookup.for_each_link(
      *tables_.entry(slot), [&](std::uint32_t target) { resolved.targets.push_back(target); },
      [&](std::string_view text) { resolved.unresolved.emplace_back(text); });
  std::sort(resolved.keys.begin(), resolved.keys.end());
  resolved.keys.erase(std::unique(resolved.keys.begin(), resolved.keys.end()), resolved.keys.end());
  return resolved;
}

void LinkGraph::build(std::span<const NodeIndexEntry* const> entries,
                      const TextMap<std::string>& attachments, unsigned threads) {
  *this = LinkGraph(tables_.obsidian());
  for (const NodeIndexEntry* entry : entries) tables_.add_node(*entry);
  if (tables_.obsidian())
    for (const auto& [path, folded] : attachments) tables_.add_attachment(path, folded);

  const std::size_t n = entries.size();
  // For 10000 nodes and 8 threads, 10000 / 4096 = 2 parts, split at 0, 5000 and 10000; a thread
  // count of 0 counts as 1.
  const std::size_t parts = std::clamp<std::size_t>(n / kNodesPerPart, 1, std::max(1u, threads));
  std::vector<std::vector<Resolved>> resolved(parts);
  auto part_begin = [&](std::size_t part) { return n * part / parts; };
  platform::run_parts(parts, [&](std::size_t part) {
    for (std::size_t slot = part_begin(part); slot < part_begin(part + 1); ++slot)
      resolved[part].push_back(resolve(static_cast<std::uint32_t>(slot)));
  });

  std::vector<std::uint32_t> out_offsets(n + 1, 0), in_offsets(n + 1, 0);
  std::vector<std::uint32_t> targets;
  std::uint32_t slot = 0;
  // Parts are walked in order, so slot advances exactly as the parts resolved it; each part is
  // freed once copied.
  for (std::vector<Resolved>& part : resolved) {
    for (Resolved& r : part) {
      for (std::uint32_t target : r.targets) {
        targets.push_back(target);
        ++in_offsets[target + 1];
      }
      out_offsets[slot + 1] = static_cast<std::uint32_t>(targets.size());
      if (!r.unresolved.empty()) unresolved_.emplace(slot, std::move(r.unresolved));
      if (!r.keys.empty()) file_keys(slot, r.keys);
      ++slot;
    }
    part = {};
  }
  // Incoming lists: a counting sort of the edges by target, then by source id.
  for (std::size_t k = 0; k < n; ++k) in_offsets[k + 1] += in_offsets[k];
  std::vector<std::uint32_t> sources(targets.size());
  // cursor[t] is the next free place in t's incoming range: counts {2,0,1} give starts {0,2,2}.
  std::vector<std::uint32_t> cursor(in_offsets.begin(), in_offsets.end() - 1);
  for (std::uint32_t source = 0; source < n; ++source)
    for (std::uint32_t e = out_offsets[source]; e < out_offsets[source + 1]; ++e)
      sources[cursor[targets[e]]++] = source;
  // Sources are placed by ascending slot, which is not id order, so each range is then sorted by
  // id string, the order add_incoming keeps.
  auto by_id = [this](std::uint32_t a, std::uint32_t b) { return id(a) < id(b); };
  for (std::size_t k = 0; k < n; ++k)
    std::sort(sources.begin() + in_offsets[k], sources.begin() + in_offsets[k + 1], by_id);
  out_.build(std::move(out_offsets), std::move(targets));
  in_.build(std::move(in_offsets), std::move(sources));
}

void LinkGraph::make_room(std::uint32_t slot) {
  out_.resize(slot + 1);
  in_.resize(slot + 1);
}

void LinkGraph::add(const NodeIndexEntry& entry) {
  const std::uint32_t slot = tables_.add_node(entry);
  make_room(slot);
  std::vector<std::uint32_t> affected;
  // A new node can change links that looked up its id or its name. The slots filed under those
  // keys are collected before the new slot files its own keys, so the list holds only other slots.
  const std::string_view name = tables_.name_of(entry);
  if (name.empty())
    affected = filed_under({link_lookup_key(LinkTable::Ids, entry.metadata.id)});
  else
    affected = filed_under({link_lookup_key(LinkTable::Ids, entry.metadata.id),
                            link_lookup_key(LinkTable::Names, name)});
  apply(slot, resolve(slot));
  resolve_again(affected);
}

void LinkGraph::remove(const NodeIndexEntry& entry) {
  const std::optional<std::uint32_t> slot = tables_.find_id(entry.metadata.id);
  // An entry that is not the one currently filed under its id changes nothing.
  if (!slot || tables_.entry(*slot) != &entry) return;
  // Applying an empty resolution first drops this node from its targets' incoming lists and
  // unfiles its keys while the slot still exists.
  apply(*slot, Resolved{});
  // Only the links that named this node can change: those in its incoming
  // list, and those the seen set hid it from (filed under its id).
  std::vector<std::uint32_t> sources =
      filed_under({link_lookup_key(LinkTable::Ids, entry.metadata.id)});
  // The incoming list is read before remove_node; a source found under both lists is simply
  // resolved twice.
  sources.insert(sources.end(), in_.get(*slot).begin(), in_.get(*slot).end());
  tables_.remove_node(*slot);
  resolve_again(sources);
}

void LinkGraph::add_attachment(std::string_view path, std::string_view folded) {
  // The tables change before re-resolution, so the slots filed under the attachment's name see the
  // change when they resolve again.
  tables_.add_attachment(path, folded);
  resolve_again(
      filed_under({link_lookup_key(LinkTable::Attachments, LinkTables::attachment_name(folded))}));
}

void LinkGraph::remove_attachment(std::string_view path, std::string_view folded) {
  tables_.remove_attachment(path, folded);
  resolve_again(
      filed_under({link_lookup_key(LinkTable::Attachments, LinkTables::attachment_name(folded))}));
}

void LinkGraph::resolve_again(const std::vector<std::uint32_t>& slots) {
  for (std::uint32_t slot : slots)
    if (tables_.entry(slot) != nullptr) apply(slot, resolve(slot));
}

// before and after are sorted copies used for the set differences, while out_ keeps
// resolved.targets in link order. With before {3,5} and after {5,7}, the slot leaves 3's incoming
// list and joins 7's, and 5 is untouched.
void LinkGraph::apply(std::uint32_t slot, Resolved resolved) {
  std::vector<std::uint32_t> before(outgoing(slot).begin(), outgoing(slot).end());
  std::vector<std::uint32_t> after = resolved.targets;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  std::vector<std::uint32_t> changed;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(changed));
  for (std::uint32_t target : changed) remove_incoming(target, slot);
  changed.clear();
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(changed));
  for (std::uint32_t target : changed) add_incoming(target, slot);
  out_.assign(slot, resolved.targets);

  if (resolved.unresolved.empty())
    unresolved_.erase(slot);
  else
    unresolved_.insert_or_assign(slot, std::move(resolved.unresolved));
  // Old keys are unfiled before new ones are filed, so a slot is never listed twice under one key.
  unfile_keys(slot);
  if (!resolved.keys.empty()) file_keys(slot, resolved.keys);
}

std::vector<std::uint32_t> LinkGraph::filed_under(std::initializer_list<std::uint64_t> keys) const {
  std::vector<std::uint32_t> slots;
  for (std::uint64_t key : keys)
    if (auto found = filed_.find(key); found != filed_.end())
      slots.insert(slots.end(), found->second.begin(), found->second.end());
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

void LinkGraph::file_keys(std::uint32_t slot, const std::vector<std::uint64_t>& keys) {
  for (std::uint64_t key : keys) filed_[key].push_back(slot);
  keys_.insert_or_assign(slot, keys);
}

void LinkGraph::unfile_keys(std::uint32_t slot) {
  auto found = keys_.find(slot);
  if (found == keys_.end()) return;
  for (std::uint64_t key : found->second) {
    auto filed = filed_.find(key);
    std::erase(filed->second, slot);
    if (filed->second.empty()) filed_.erase(filed);
  }
  keys_.erase(found);
}

void LinkGraph::add_incoming(std::uint32_t target, std::uint32_t source) {
  std::span<const std::uint32_t> sources = in_.get(target);
  const std::string& key = id(source);
  // Binary search by id string keeps the incoming list in the order build sorted it.
  auto at = std::lower_bound(sources.begin(), sources.end(), key,
                             [this](std::uint32_t s, const std::string& k) { return id(s) < k; });
  in_.insert(target, static_cast<std::size_t>(at - sources.begin()), source);
}

void LinkGraph::remove_incoming(std::uint32_t target, std::uint32_t source) {
  std::span<const std::uint32_t> sources = in_.get(target);
  const std::string& key = id(source);
  auto at = std::lower_bound(sources.begin(), sources.end(), key,
                             [this](std::uint32_t s, const std::string& k) { return id(s) < k; });
  if (at != sources.end() && *at == source)
    in_.erase(target, static_cast<std::size_t>(at - sources.begin()));
}

std::size_t LinkGraph::memory_bytes() const {
  std::size_t bytes = tables_.memory_bytes() + out_.memory_bytes() + in_.memory_bytes();
  for (const auto& [slot, texts] : unresolved_) {
    bytes += 48 + texts.capacity() * sizeof(std::string);
    for (const std::string& text : texts) bytes += text.capacity() > 15 ? text.capacity() + 1 : 0;
  }
  for (const auto& [key, slots] : filed_) bytes += 48 + slots.capacity() * 4;
  for (const auto& [slot, keys] : keys_) bytes += 48 + keys.capacity() * 8;
  return bytes;
}

}  // namespace lorewood
