// The link keys of a few nodes, to pass over entries that cannot link to them.
//
//   NameKeys names;
//   names.add_node(index, "alpha", *index.entry("alpha"));
//   if (names.may_name(entry)) ...      // only then resolve its links
//
// With strict links, a link can only name a node when its trimmed text equals
// the node's id or file stem. With obsidian links, a target can only name a
// note when its path is the note's id or the name key of its folded path is
// the note's (wikilink/link_occurrence.h: for_each_target_name). Entries keep
// the link keys (search_fields.h) of those texts, and equal texts have equal
// keys. An entry none of whose keys is a key of the names has no such link;
// one that has may still not (keys can collide), so its links must then be
// resolved in full.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "graph/link_resolver.h"
#include "index/graph_index.h"

namespace lorewood {

class NameKeys {
 public:
  // Adds the names node `id` (with `entry`) is known by, in the index's mode.
  void add_node(const GraphIndex& index, std::string_view id, const NodeIndexEntry& entry) {
    add(id);
    if (index.options().links == LinkStyle::Obsidian) {
      add(link_name_key(entry.folded_path));
    } else if (std::string_view stem = file_stem(entry.relative_path); !stem.empty()) {
      add(stem);
    }
  }

  void add(std::string_view name) {
    const std::uint32_t key = link_key(name);
    bits_[(key & kMask) / 64] |= std::uint64_t{1} << (key % 64);
    keys_.insert(key);
  }

  bool empty() const { return keys_.empty(); }

  // Whether the entry has a link text that may be one of the names.
  bool may_name(const NodeIndexEntry& entry) const {
    for (std::uint32_t key : entry.search.link_keys) {
      if ((bits_[(key & kMask) / 64] >> (key % 64) & 1) == 0) continue;  // the common miss
      if (keys_.contains(key)) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kMask = (1u << 16) - 1;
  std::array<std::uint64_t, (kMask + 1) / 64> bits_{};
  std::unordered_set<std::uint32_t> keys_;
};

}  // namespace lorewood
