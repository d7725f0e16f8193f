// EntryIndexes: the structures derived from an index's entries (for example
// the words of recall, the n-grams of keyword search, the resolved edges),
// kept current with every change of the entries.
//
//   EntryIndexes derived;
//   derived.rebuild(entries);              // after a scan: every entry at once
//   derived.add(id, entry);                // an entry entered the index
//   derived.remove(id, entry);             // an entry left it (before it is freed)
//
// The index calls these from exactly three places (an entry is added, removed
// or replaced, a replacement being a removal followed by an addition), so a
// structure registered here can never fall behind the entries. Each member is
// copied with the index maps when a copy of the index changes (copy on write),
// so members must be copyable values. The cost of add and remove should be
// proportional to the size of the entry, never to the size of the index.
#pragma once

#include <string>

namespace lorewood {

struct NodeIndexEntry;
class EntryMap;

class EntryIndexes {
 public:
  // Replaces whatever was derived before by what `entries` give.
  void rebuild(const EntryMap& entries);
  void add(const std::string& id, const NodeIndexEntry& entry);
  void remove(const std::string& id, const NodeIndexEntry& entry);
};

}  // namespace lorewood
