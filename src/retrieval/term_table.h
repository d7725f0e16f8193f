// Distinct strings and their numbers, 0, 1, 2, ... in order of first addition:
// the vocabulary of the words index (and its table of node types).
//
//   TermTable terms;
//   std::uint32_t run = terms.add("run");     // 0
//   terms.add("walk");                        // 1
//   terms.add("run");                         // 0 again
//   terms.find("walk");                       // 1; terms.text(1) == "walk"
//
// Plain arrays: the texts back to back, their end offsets, and an
// open-addressing table of numbers (linear probing, at most half full).
// Strings are never removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

class TermTable {
 public:
  std::optional<std::uint32_t> find(std::string_view text) const;
  // The number of `text`, which is added first when it is new.
  std::uint32_t add(std::string_view text);

  std::string_view text(std::uint32_t number) const {
    const std::uint32_t begin = number == 0 ? 0 : ends_[number - 1];
    return std::string_view(chars_).substr(begin, ends_[number] - begin);
  }
  std::size_t size() const { return ends_.size(); }
  // Heap bytes held.
  std::size_t memory_bytes() const;
  // Reserves room for `count` strings of `chars` bytes in all.
  void reserve(std::size_t count, std::size_t chars);

 private:
  static std::uint64_t hash(std::string_view text);
  // The slot that holds `text`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view text, std::uint64_t hash) const;
  void grow();
  // Rebuilds the table with `slot_count` slots (a power of two).
  void rehash(std::size_t slot_count);

  std::string chars_;
  std::vector<std::uint32_t> ends_;
  std::vector<std::uint32_t> slots_;  // number + 1; 0 is empty
};

}  // namespace lorewood
