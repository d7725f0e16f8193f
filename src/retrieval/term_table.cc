/*
 * Interns strings: add appends each new text to one character buffer, records its end offset, and
 * stores its number plus one in a probed slot array, while find walks the same probe sequence
 * without adding. The slot array is grown before it could pass half full, so every probe meets an
 * empty slot.
 */
#include "retrieval/term_table.h"

#include "retrieval/text_hash.h"

namespace lorewood {

std::uint64_t TermTable::hash(std::string_view text) { return stable_text_hash(text); }

std::size_t TermTable::slot_of(std::string_view text, std::uint64_t h) const {
  // Slot counts are powers of two (64, then doubled), so masking replaces a modulo.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    // Stops at the text itself or at the first empty slot; it terminates because at least half the
    // slots stay empty.
    if (held == 0 || this->text(held - 1) == text) return slot;
  }
}

std::optional<std::uint32_t> TermTable::find(std::string_view text) const {
  // Before any add or reserve there are no slots to probe.
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t held = slots_[slot_of(text, hash(text))];
  if (held == 0) return std::nullopt;
  return held - 1;
}

std::uint32_t TermTable::add(std::string_view text) {
  // Grows before probing, so the slot found stays valid for the insert; for example, with 32
  // strings in 64 slots, (32 + 1) * 2 = 66 > 64 gives 128 slots.
  if ((ends_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = slot_of(text, hash(text));
  if (slots_[slot] != 0) return slots_[slot] - 1;
  chars_.append(text);
  ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
  slots_[slot] = static_cast<std::uint32_t>(ends_.size());
  return static_cast<std::uint32_t>(ends_.size() - 1);
}

void TermTable::grow() { rehash(slots_.empty() ? 64 : slots_.size() * 2); }

void TermTable::rehash(std::size_t slot_count) {
  slots_.assign(slot_count, 0);
  const std::size_t mask = slot_count - 1;
  for (std::uint32_t number = 0; number < ends_.size(); ++number) {
    // Stored texts are all distinct, so reinsertion only needs an empty slot and compares no text.
    std::size_t slot = hash(text(number)) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = number + 1;
  }
}

void TermTable::reserve(std::size_t count, std::size_t chars) {
  chars_.reserve(chars);
  ends_.reserve(count);
  std::size_t wanted = 64;
  while (wanted < count * 2) wanted *= 2;
  if (wanted > slots_.size()) rehash(wanted);
}

std::size_t TermTable::memory_bytes() const {
  return chars_.capacity() + ends_.capacity() * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace lorewood
