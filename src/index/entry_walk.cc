/*
 * Builds the walk's list of (id, entry) pointer pairs from an entry list, picks how many parts it
 * splits into, and issues the prefetches that walk_range asks for at its three distances ahead.
 */
#include "index/entry_walk.h"

#include <algorithm>
#include <thread>

#include "platform/parallel.h"

namespace lorewood {

namespace {

// Prefetch for a read (0) with high temporal locality (3), so the line stays in every cache level.
void prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }

}  // namespace

constexpr std::size_t kMaxParts = 8;

EntryWalk::EntryWalk(const GraphIndex& index, std::size_t entries_per_part)
    : EntryWalk(index.derived().entry_list(index), entries_per_part) {}

EntryWalk::EntryWalk(std::span<const NodeIndexEntry* const> entries, std::size_t entries_per_part) {
  entries_.reserve(entries.size());
  // The id points at the entry's own metadata.id, its key in the index, so it lives as long as the
  // entry.
  for (const NodeIndexEntry* entry : entries) entries_.emplace_back(&entry->metadata.id, entry);
  choose_parts(entries_per_part);
}

void EntryWalk::choose_parts(std::size_t entries_per_part) {
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  // Example: 40000 entries at 16384 per part give 2 parts; 16 processors cap it at 8, one
  // processor at 1. A per-part count of 0 counts as 1, and fewer entries than one part still give
  // one part.
  parts_ = std::clamp<std::size_t>(entries_.size() / std::max<std::size_t>(entries_per_part, 1), 1,
                                   std::min(processors, kMaxParts));
}

void EntryWalk::run_parts(const std::function<void(std::size_t)>& run_part) const {
  // A part whose thread cannot start runs on the calling thread; a failure in
  // a part (out of memory) reaches the caller once every part has finished.
  platform::run_parts(parts_, run_part);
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
  if ((reads & kReadsBody) && entry.body) prefetch(entry.body.get());
}

void EntryWalk::prefetch_body_text(const NodeIndexEntry& entry) {
  if (!entry.body) return;
  const char* text = entry.body->data();
  prefetch(text);
  prefetch(text + 64);
}

}  // namespace lorewood
