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
//
// A large index can also be walked in parts, one thread per part:
//
//   std::vector<std::vector<Hit>> hits(walk.parts());
//   walk.for_each_in_parts(kReadsBody, [&](std::size_t part, const std::string& id,
//                                          const NodeIndexEntry& entry) {
//     hits[part].push_back(...);   // each part is visited by one thread only
//   });
//
// A walk can also cover a chosen list of entries (the candidates of an index
// lookup), with parts as small as the work per entry makes worth a thread.
//
// The visit must only read shared state (or state of its own part).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "index/graph_index.h"

namespace lorewood {

// What a visit reads beyond the entry itself, so that it can be fetched ahead.
enum EntryReads : std::uint8_t {
  kReadsSearchTexts = 1 << 0,  // search.texts and search.spans
  kReadsBody = 1 << 1,         // the body text
};

class EntryWalk {
 public:
  // Below this many entries per part, starting a thread costs more than it saves.
  static constexpr std::size_t kEntriesPerPart = 16384;

  explicit EntryWalk(const GraphIndex& index, std::size_t entries_per_part = kEntriesPerPart);
  // A walk over some entries of an index, in the order given (each visited
  // with its own id, which is its key in the index).
  EntryWalk(std::span<const NodeIndexEntry* const> entries, std::size_t entries_per_part);

  std::size_t size() const { return entries_.size(); }

  template <typename Visit>
  void for_each(std::uint8_t reads, Visit&& visit) const {
    walk_range(0, entries_.size(), reads, visit);
  }

  // How many parts for_each_in_parts uses: one per `entries_per_part` entries,
  // at most one per processor and at most 8.
  std::size_t parts() const { return parts_; }

  // Calls visit(part, id, entry) for every entry, part by part, each part on
  // its own thread (part 0 on the calling thread; platform::run_parts). Should
  // a thread fail to start, its part runs on the calling thread.
  template <typename Visit>
  void for_each_in_parts(std::uint8_t reads, Visit&& visit) const {
    run_parts([&](std::size_t part) {
      walk_range(
          part_begin(part), part_begin(part + 1), reads,
          [&](const std::string& id, const NodeIndexEntry& entry) { visit(part, id, entry); });
    });
  }

 private:
  template <typename Visit>
  void walk_range(std::size_t begin, std::size_t end, std::uint8_t reads, Visit&& visit) const {
    // Distances, in entries, at which each level of block is asked for: each
    // level needs the pointers that the previous one brought in.
    constexpr std::size_t kEntryAhead = 12, kBlocksAhead = 6, kBodyAhead = 3;
    for (std::size_t k = begin; k < end; ++k) {
      if (k + kEntryAhead < end) prefetch_entry(*entries_[k + kEntryAhead].second);
      if (k + kBlocksAhead < end) prefetch_blocks(*entries_[k + kBlocksAhead].second, reads);
      if ((reads & kReadsBody) && k + kBodyAhead < end)
        prefetch_body_text(*entries_[k + kBodyAhead].second);
      visit(*entries_[k].first, *entries_[k].second);
    }
  }

  std::size_t part_begin(std::size_t part) const { return entries_.size() * part / parts_; }
  // Runs run_part(part) for every part, as described at for_each_in_parts.
  void run_parts(const std::function<void(std::size_t)>& run_part) const;

  static void prefetch_entry(const NodeIndexEntry& entry);
  static void prefetch_blocks(const NodeIndexEntry& entry, std::uint8_t reads);
  static void prefetch_body_text(const NodeIndexEntry& entry);

  void choose_parts(std::size_t entries_per_part);

  std::vector<std::pair<const std::string*, const NodeIndexEntry*>> entries_;
  std::size_t parts_ = 1;
};

// The items of every part, part after part, in one vector.
template <typename T>
std::vector<T> join_parts(std::vector<std::vector<T>>& parts) {
  if (parts.size() == 1) return std::move(parts[0]);
  std::size_t total = 0;
  for (const std::vector<T>& part : parts) total += part.size();
  std::vector<T> joined;
  joined.reserve(total);
  for (std::vector<T>& part : parts)
    std::move(part.begin(), part.end(), std::back_inserter(joined));
  return joined;
}

}  // namespace lorewood
