// A walk over every index entry that hides memory latency.
//
//   EntryWalk walk(index);
//   walk.for_each(kReadsSearchTexts | kReadsBody,
//                 [&](const std::string& id, const NodeIndexEntry& entry) { ... });
//
// A search reads a few fields of every entry and blocks that the entry points
// to (its prepared search texts, its body), each in a different heap block;
// visited in map order, nearly every one of those reads waits for memory. The
// walk lists the entries once, then visits them in that order while asking the
// processor, a few entries ahead, for the blocks the visit says it reads. The
// order is the index's own (as with `index.entries()`): callers must not rely
// on it. The walk views the index, which must not change while it is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "index/graph_index.h"

namespace lorewood {

// What a visit reads beyond the entry itself, so that it can be fetched ahead.
enum EntryReads : std::uint8_t {
  kReadsSearchTexts = 1 << 0,  // search.texts and search.spans
  kReadsBody = 1 << 1,         // the body text
  kReadsLinkKeys = 1 << 2,     // search.link_keys
};

class EntryWalk {
 public:
  explicit EntryWalk(const GraphIndex& index);

  std::size_t size() const { return entries_.size(); }

  template <typename Visit>
  void for_each(std::uint8_t reads, Visit&& visit) const {
    // Distances, in entries, at which each level of block is asked for: each
    // level needs the pointers that the previous one brought in.
    constexpr std::size_t kEntryAhead = 12, kBlocksAhead = 6, kBodyAhead = 3;
    const std::size_t n = entries_.size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kEntryAhead < n) prefetch_entry(*entries_[k + kEntryAhead].second);
      if (k + kBlocksAhead < n) prefetch_blocks(*entries_[k + kBlocksAhead].second, reads);
      if ((reads & kReadsBody) && k + kBodyAhead < n)
        prefetch_body_text(*entries_[k + kBodyAhead].second);
      visit(*entries_[k].first, *entries_[k].second);
    }
  }

 private:
  static void prefetch_entry(const NodeIndexEntry& entry);
  static void prefetch_blocks(const NodeIndexEntry& entry, std::uint8_t reads);
  static void prefetch_body_text(const NodeIndexEntry& entry);

  std::vector<std::pair<const std::string*, const NodeIndexEntry*>> entries_;
};

}  // namespace lorewood
