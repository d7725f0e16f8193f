// SlotLists: a list of 32-bit numbers per slot, all held in one array.
//
//   SlotLists lists;
//   lists.resize(3);
//   lists.assign(0, {{4, 7}});               // slot 0 lists 4, 7
//   lists.insert(0, 1, 5);                    // 4, 5, 7
//   lists.erase(0, 0);                        // 5, 7
//   for (std::uint32_t n : lists.get(0)) ...
//
// Each list has a region of the array with room to grow; a list that outgrows
// its region moves to the end of the array with twice the room, leaving its
// old region unused. When the unused regions hold more than the lists, the
// array is rewritten without them. Lists built all at once (`build`) get
// regions of exactly their size. Plain arrays only: the lists copy as values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lorewood {

class SlotLists {
 public:
  std::size_t slot_count() const { return regions_.size(); }
  // Adds empty lists up to `slots` (never removes any).
  void resize(std::size_t slots);

  std::span<const std::uint32_t> get(std::uint32_t slot) const {
    const Region& r = regions_[slot];
    return std::span<const std::uint32_t>(items_).subspan(r.begin, r.size);
  }

  // Replaces every list: slot k's list is items[offsets[k] .. offsets[k + 1]).
  void build(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> items);
  // Replaces one list.
  void assign(std::uint32_t slot, std::span<const std::uint32_t> values);
  void insert(std::uint32_t slot, std::size_t position, std::uint32_t value);
  void erase(std::uint32_t slot, std::size_t position);

  std::size_t memory_bytes() const {
    return regions_.capacity() * sizeof(Region) + items_.capacity() * sizeof(std::uint32_t);
  }

 private:
  struct Region {
    std::uint32_t begin = 0, size = 0, capacity = 0;
  };
  // Gives the slot's region room for `size` numbers, moving it when needed.
  void make_room(std::uint32_t slot, std::size_t size);
  void compact();

  std::vector<Region> regions_;
  std::vector<std::uint32_t> items_;
  std::size_t unused_ = 0;  // numbers of the array in no region
};

}  // namespace lorewood
