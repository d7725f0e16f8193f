#include "index/entry_indexes.h"

#include "index/graph_index.h"

namespace lorewood {

void EntryIndexes::rebuild(const EntryMap& entries) {
  for (const auto& [id, entry] : entries) add(id, entry);
}

void EntryIndexes::add(const std::string&, const NodeIndexEntry&) {}

void EntryIndexes::remove(const std::string&, const NodeIndexEntry&) {}

}  // namespace lorewood
