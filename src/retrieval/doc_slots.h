// From a node id to its document number in the words index: an open-addressing
// table of document numbers (linear probing, at most half full) whose keys are
// the ids the index stores; the table itself holds no text.
//
//   DocSlots slots;
//   slots.insert(doc, id_of);          // id_of(doc) gives the id of a document
//   slots.find("alpha", id_of);        // its number, or nullopt
//   slots.erase("alpha", id_of);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "retrieval/text_hash.h"

namespace lorewood {

class DocSlots {
 public:
  template <typename IdOf>
  std::optional<std::uint32_t> find(std::string_view id, const IdOf& id_of) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t held = slots_[slot_of(id, id_of)];
    if (held == 0) return std::nullopt;
    return held - 1;
  }

  // `doc`'s id must not be in the table yet.
  template <typename IdOf>
  void insert(std::uint32_t doc, const IdOf& id_of) {
    if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 64 : slots_.size() * 2, id_of);
    slots_[slot_of(id_of(doc), id_of)] = doc + 1;
    ++used_;
  }

  template <typename IdOf>
  void erase(std::string_view id, const IdOf& id_of) {
    if (slots_.empty()) return;
    std::size_t hole = slot_of(id, id_of);
    if (slots_[hole] == 0) return;
    slots_[hole] = 0;
    --used_;
    // Backward shift: move later members of the run into the hole when their
    // home slot does not lie after it, so that every probe stays unbroken.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
      const std::size_t home = hash(id_of(slots_[next] - 1)) & mask;
      if (((next - home) & mask) >= ((next - hole) & mask)) {
        slots_[hole] = slots_[next];
        slots_[next] = 0;
        hole = next;
      }
    }
  }

  // Rebuilds the table for documents 0 .. count - 1, skipping those `keep` refuses.
  template <typename IdOf, typename Keep>
  void assign(std::uint32_t count, const IdOf& id_of, const Keep& keep) {
    std::size_t size = 64;
    while (size < std::size_t{count} * 2) size *= 2;
    slots_.assign(size, 0);
    used_ = 0;
    for (std::uint32_t doc = 0; doc < count; ++doc)
      if (keep(doc)) insert(doc, id_of);
  }

  std::size_t memory_bytes() const { return slots_.capacity() * sizeof(std::uint32_t); }

 private:
  static std::uint64_t hash(std::string_view id) { return stable_text_hash(id); }

  template <typename IdOf>
  std::size_t slot_of(std::string_view id, const IdOf& id_of) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(id) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t held = slots_[slot];
      if (held == 0 || id_of(held - 1) == id) return slot;
    }
  }

  template <typename IdOf>
  void rehash(std::size_t size, const IdOf& id_of) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::uint32_t held : old) {
      if (held == 0) continue;
      std::size_t slot = hash(id_of(held - 1)) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = held;
    }
  }

  std::vector<std::uint32_t> slots_;  // document number + 1; 0 is empty
  std::size_t used_ = 0;
};

}  // namespace lorewood
