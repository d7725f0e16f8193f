// FlatTable: an open-addressing table of 32-bit numbers found by a text key
// that the caller derives from each number (an id from a slot, say), so the
// table holds nothing but the numbers.
//
//   FlatTable table;
//   auto id_of = [&](std::uint32_t slot) { return std::string_view(ids[slot]); };
//   table.insert(7, id_of);
//   std::optional<std::uint32_t> seven = table.find("alpha", id_of);
//   table.erase("alpha", id_of);
//
// Keys are hashed with the process's random seed (platform/seeded_hash.h).
// The key function is passed to every call rather than kept, so that a copy
// of the table never refers to its original's data. At most one number per key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/seeded_hash.h"

namespace lorewood {

class FlatTable {
 public:
  std::size_t size() const { return size_; }

  template <typename KeyOf>
  std::optional<std::uint32_t> find(std::string_view key, const KeyOf& key_of) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t at = home(key);; at = next(at)) {
      if (slots_[at] == 0) return std::nullopt;
      if (key_of(slots_[at] - 1) == key) return slots_[at] - 1;
    }
  }

  // Files `value`, whose key must not be filed yet.
  template <typename KeyOf>
  void insert(std::uint32_t value, const KeyOf& key_of) {
    if ((size_ + 1) * 2 > slots_.size()) grow(key_of);
    place(value, key_of(value));
    ++size_;
  }

  // Files `value` in place of the number filed under the same key.
  template <typename KeyOf>
  void replace(std::string_view key, std::uint32_t value, const KeyOf& key_of) {
    for (std::size_t at = home(key);; at = next(at))
      if (key_of(slots_[at] - 1) == key) {
        slots_[at] = value + 1;
        return;
      }
  }

  // Removes the number filed under `key`, which must be filed.
  template <typename KeyOf>
  void erase(std::string_view key, const KeyOf& key_of) {
    std::size_t hole = home(key);
    while (key_of(slots_[hole] - 1) != key) hole = next(hole);
    // Backward shift: later members of the probe run move into the hole
    // unless their home lies between the hole and where they are.
    for (std::size_t at = next(hole); slots_[at] != 0; at = next(at)) {
      const std::size_t from = home(key_of(slots_[at] - 1));
      const bool stays = hole < at ? (from > hole && from <= at) : (from > hole || from <= at);
      if (stays) continue;
      slots_[hole] = slots_[at];
      hole = at;
    }
    slots_[hole] = 0;
    --size_;
  }

  // Makes room for `count` numbers at once.
  template <typename KeyOf>
  void reserve(std::size_t count, const KeyOf& key_of) {
    while (count * 2 > slots_.size()) grow(key_of);
  }

  std::size_t memory_bytes() const { return slots_.capacity() * sizeof(std::uint32_t); }

 private:
  std::size_t home(std::string_view key) const { return SeededHash{}(key) & (slots_.size() - 1); }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }
  void place(std::uint32_t value, std::string_view key) {
    std::size_t at = home(key);
    while (slots_[at] != 0) at = next(at);
    slots_[at] = value + 1;
  }
  template <typename KeyOf>
  void grow(const KeyOf& key_of) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
    for (std::uint32_t slot : old)
      if (slot != 0) place(slot - 1, key_of(slot - 1));
  }

  std::vector<std::uint32_t> slots_;  // number + 1, or 0; size a power of two
  std::size_t size_ = 0;
};

}  // namespace lorewood
