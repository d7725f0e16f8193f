// LinkTables: what link resolution looks up, kept with the index and changed
// with its entries: the nodes by id, the nodes by the name links call them
// (the file stem with strict links; with obsidian links the name key of the
// folded path, wikilink/link_occurrence.h), and the attachments (obsidian
// links: files that are not Markdown) by the last part of their folded path.
//
//   LinkTables tables(/*obsidian=*/false);
//   std::uint32_t slot = tables.add_node(entry);       // notes/Plan.md, id plan-1
//   tables.find_id("plan-1");                           // slot
//   tables.for_each_named("Plan", [](std::uint32_t s) { ... });   // slot
//
// Every node has a slot, a small number that stays its own while it is in
// the tables and is reused after it leaves; readers keep slots, not entries.
// The tables view the index's entries, which must outlive their slots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/links/flat_table.h"
#include "platform/seeded_hash.h"

namespace lorewood {

struct NodeIndexEntry;

// The file stem of a relative path: its last component without the final
// extension ("notes/My Note.md" -> "My Note"); empty when it has no file name.
std::string_view file_stem(const std::filesystem::path& relative_path);

class LinkTables {
 public:
  struct Attachment {
    std::string path;    // relative to the root
    std::string folded;  // the path folded (wikilink/link_fold.h)
  };
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

  explicit LinkTables(bool obsidian = false) : obsidian_(obsidian) {}
  bool obsidian() const { return obsidian_; }

  // Files a node (whose id must not be filed) and returns its slot.
  std::uint32_t add_node(const NodeIndexEntry& entry);
  // Takes a node out; its slot becomes free.
  void remove_node(std::uint32_t slot);

  // Slots in use or free: every slot is below this.
  std::size_t slot_count() const { return entries_.size(); }
  // The node of a slot, or nullptr for a free slot.
  const NodeIndexEntry* entry(std::uint32_t slot) const { return entries_[slot]; }
  const std::string& id(std::uint32_t slot) const;
  std::optional<std::uint32_t> find_id(std::string_view id) const;

  // The name a node is filed under; empty when it has none (a stem that is
  // not valid UTF-8, a path without a file name).
  std::string_view name_of(const NodeIndexEntry& entry) const;
  // Calls visit(slot) for every node filed under `name`, in no set order.
  template <typename Visit>
  void for_each_named(std::string_view name, Visit&& visit) const {
    // The key is spelled out here: a member function with a deduced type
    // cannot be called before its definition further down.
    auto head = names_.find(name, [this](std::uint32_t slot) { return name_of(*entries_[slot]); });
    if (!head) return;
    for (std::uint32_t slot = *head; slot != kNoSlot; slot = next_named_[slot]) visit(slot);
  }

  // Attachments, filed by the last part of their folded path.
  void add_attachment(std::string_view path, std::string_view folded);
  void remove_attachment(std::string_view path, std::string_view folded);
  static std::string_view attachment_name(std::string_view folded);
  // Calls visit(attachment) for every attachment filed under `name`.
  template <typename Visit>
  void for_each_attachment(std::string_view name, Visit&& visit) const {
    if (auto found = attachments_.find(name); found != attachments_.end())
      for (const Attachment& attachment : found->second) visit(attachment);
  }

  std::size_t memory_bytes() const;

 private:
  auto id_key() const {
    return [this](std::uint32_t slot) -> std::string_view { return id(slot); };
  }
  auto name_key() const {
    return [this](std::uint32_t slot) { return name_of(*entries_[slot]); };
  }

  bool obsidian_;
  std::vector<const NodeIndexEntry*> entries_;  // by slot; null when free
  std::vector<std::uint32_t> free_slots_;
  FlatTable ids_;
  FlatTable names_;                        // the first slot of each name
  std::vector<std::uint32_t> next_named_;  // by slot: the next with its name
  TextMap<std::vector<Attachment>> attachments_;
};

}  // namespace lorewood
