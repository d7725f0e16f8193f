// The link keys of a few names, to pass over entries that cannot link to them.
//
//   NameKeys names;
//   names.add("alpha");                 // an id, or a file stem
//   if (names.may_name(entry)) ...      // only then resolve its links
//
// A link can only name a node when its trimmed text equals the node's id or
// file stem, and equal texts have equal link keys (search_fields.h). An entry
// none of whose keys is a key of the names has no such link; one that has may
// still not (keys can collide), so its links must then be resolved in full.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "index/graph_index.h"

namespace lorewood {

class NameKeys {
 public:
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
