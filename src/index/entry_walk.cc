#include "index/entry_walk.h"

namespace lorewood {

namespace {

void prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }

}  // namespace

EntryWalk::EntryWalk(const GraphIndex& index) {
  entries_.reserve(index.size());
  for (const auto& [id, entry] : index.entries()) entries_.emplace_back(&id, &entry);
}

void EntryWalk::prefetch_entry(const NodeIndexEntry& entry) {
  prefetch(&entry.metadata.node_type);
  prefetch(&entry.body);
  prefetch(&entry.search.texts);
  prefetch(&entry.search.valid_until);
}

void EntryWalk::prefetch_blocks(const NodeIndexEntry& entry, std::uint8_t reads) {
  prefetch(entry.metadata.node_type.data());
  if (reads & kReadsSearchTexts) {
    prefetch(entry.search.texts.data());
    prefetch(entry.search.spans.data());
  }
  if (reads & kReadsLinkKeys) prefetch(entry.search.link_keys.data());
  if ((reads & kReadsBody) && entry.body) prefetch(entry.body.get());
}

void EntryWalk::prefetch_body_text(const NodeIndexEntry& entry) {
  if (!entry.body) return;
  const char* text = entry.body->data();
  prefetch(text);
  prefetch(text + 64);
}

}  // namespace lorewood
