/*
 * Keeps each slot's list as a region (begin, size, capacity) of the single items_ array. insert
 * and assign go through make_room, which moves an outgrown region to the array's end and adds its
 * old capacity to unused_. compact rewrites the array region by region once that waste exceeds
 * half the array and 1024 numbers.
 */
#include "graph/links/slot_lists.h"

#include <algorithm>

namespace lorewood {

void SlotLists::resize(std::size_t slots) {
  if (slots > regions_.size()) regions_.resize(slots);
}

void SlotLists::build(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> items) {
  // offsets needs one more value than there are slots, ascending, with every value within items;
  // each region's capacity is exactly its size.
  regions_.assign(offsets.size() - 1, Region{});
  for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
    const std::uint32_t size = offsets[k + 1] - offsets[k];
    regions_[k] = Region{offsets[k], size, size};
  }
  items_ = std::move(items);
  unused_ = 0;
}

void SlotLists::make_room(std::uint32_t slot, std::size_t size) {
  Region& r = regions_[slot];
  if (size <= r.capacity) return;
  // Growth at least doubles: capacity 3 needing 4 becomes max(4, 6) = 6, while capacity 0 needing
  // 1 becomes 1.
  const auto capacity = static_cast<std::uint32_t>(std::max<std::size_t>(size, 2 * r.capacity));
  const auto begin = static_cast<std::uint32_t>(items_.size());
  items_.resize(items_.size() + capacity);
  // The iterators are taken after the resize, because the resize may reallocate items_.
  std::copy_n(items_.begin() + r.begin, r.size, items_.begin() + begin);
  unused_ += r.capacity;
  r.begin = begin;
  r.capacity = capacity;
  if (unused_ > items_.size() / 2 && unused_ > 1024) compact();
}

void SlotLists::compact() {
  std::vector<std::uint32_t> items;
  items.reserve(items_.size() - unused_);
  for (Region& r : regions_) {
    const auto begin = static_cast<std::uint32_t>(items.size());
    // Whole capacities are copied, so each list keeps its spare room and only abandoned regions
    // are dropped.
    items.insert(items.end(), items_.begin() + r.begin, items_.begin() + r.begin + r.capacity);
    r.begin = begin;
  }
  items_ = std::move(items);
  unused_ = 0;
}

void SlotLists::assign(std::uint32_t slot, std::span<const std::uint32_t> values) {
  if (values.size() > regions_[slot].capacity) {
    // A new list of exactly its size: the old one is of no use.
    Region& r = regions_[slot];
    // With size and capacity set to 0 first, make_room copies nothing and allocates exactly
    // values.size(), because max(size, 0) is size.
    unused_ += r.capacity;
    r.size = 0;
    r.capacity = 0;
    make_room(slot, values.size());
  }
  Region& r = regions_[slot];
  std::copy(values.begin(), values.end(), items_.begin() + r.begin);
  r.size = static_cast<std::uint32_t>(values.size());
}

void SlotLists::insert(std::uint32_t slot, std::size_t position, std::uint32_t value) {
  make_room(slot, regions_[slot].size + 1);
  Region& r = regions_[slot];
  auto begin = items_.begin() + r.begin;
  // position must be at most the list's size; the tail shifts one place right into the room
  // make_room guaranteed.
  std::copy_backward(begin + static_cast<std::ptrdiff_t>(position), begin + r.size,
                     begin + r.size + 1);
  begin[static_cast<std::ptrdiff_t>(position)] = value;
  ++r.size;
}

void SlotLists::erase(std::uint32_t slot, std::size_t position) {
  Region& r = regions_[slot];
  auto begin = items_.begin() + r.begin;
  // position must be below the size; the capacity stays, so the freed place is reused by a later
  // insert.
  std::copy(begin + static_cast<std::ptrdiff_t>(position) + 1, begin + r.size,
            begin + static_cast<std::ptrdiff_t>(position));
  --r.size;
}

}  // namespace lorewood
