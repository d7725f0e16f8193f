/*
 * Gives each index entry a dense slot, with an id table and a name table over the slots, and
 * groups attachments by the last part of their folded path. Slots freed by remove_node are reused
 * by add_node. Nodes sharing a name form a chain: names_ holds the newest slot, and next_named_
 * links each slot to the one added before it. remove_node reads the entry's id and name again, so
 * an entry must keep them unchanged while it holds a slot.
 */
#include "graph/links/link_tables.h"

#include <algorithm>

#include "error/display_path.h"
#include "index/graph_index.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

// "notes/a.b.md" gives "a.b"; trailing empty and "." parts are skipped, so "dir/./" gives "dir".
std::string_view file_stem(const std::filesystem::path& relative_path) {
  // The last component that is neither empty nor "." is the file name.
  std::string_view text = relative_path.native();
  std::string_view name;
  while (!text.empty()) {
    std::size_t slash = text.rfind('/');
    std::string_view part = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (!part.empty() && part != ".") {
      name = part;
      break;
    }
    text = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
  }
  if (name.empty() || name == "..") return {};
  // A leading dot does not start an extension: ".md" is all stem.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

const std::string& LinkTables::id(std::uint32_t slot) const { return entries_[slot]->metadata.id; }

std::optional<std::uint32_t> LinkTables::find_id(std::string_view id) const {
  return ids_.find(id, id_key());
}

std::string_view LinkTables::name_of(const NodeIndexEntry& entry) const {
  if (obsidian_) return link_name_key(entry.folded_path);
  std::string_view stem = file_stem(entry.relative_path);
  // A strict stem that is not valid UTF-8 gets no name, so such a node can be found by id only.
  return is_valid_utf8(stem) ? stem : std::string_view();
}

std::uint32_t LinkTables::add_node(const NodeIndexEntry& entry) {
  std::uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
    entries_[slot] = &entry;
  } else {
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(&entry);
    // next_named_ grows with entries_, so every slot has a link entry.
    next_named_.push_back(kNoSlot);
  }
  ids_.insert(slot, id_key());
  next_named_[slot] = kNoSlot;
  // A new node goes to the head of its name's chain: with slot 3 named "x", adding slot 5 named
  // "x" sets names_ to 5 and next_named_[5] to 3.
  if (const std::string_view name = name_of(entry); !name.empty()) {
    if (auto head = names_.find(name, name_key())) {
      next_named_[slot] = *head;
      names_.replace(name, slot, name_key());
    } else {
      names_.insert(slot, name_key());
    }
  }
  return slot;
}

void LinkTables::remove_node(std::uint32_t slot) {
  const NodeIndexEntry& entry = *entries_[slot];
  ids_.erase(entry.metadata.id, id_key());
  if (const std::string_view name = name_of(entry); !name.empty()) {
    const std::uint32_t head = *names_.find(name, name_key());
    // The head is replaced by its successor or dropped. Any other slot is unlinked by walking the
    // chain from the head to its predecessor.
    if (head == slot) {
      if (next_named_[slot] == kNoSlot)
        names_.erase(name, name_key());
      else
        names_.replace(name, next_named_[slot], name_key());
    } else {
      std::uint32_t before = head;
      while (next_named_[before] != slot) before = next_named_[before];
      next_named_[before] = next_named_[slot];
    }
  }
  next_named_[slot] = kNoSlot;
  entries_[slot] = nullptr;
  free_slots_.push_back(slot);
}

std::string_view LinkTables::attachment_name(std::string_view folded) {
  const std::size_t slash = folded.rfind('/');
  return slash == std::string_view::npos ? folded : folded.substr(slash + 1);
}

void LinkTables::add_attachment(std::string_view path, std::string_view folded) {
  // LinkLookup asks for attachments by the last part of the key, so they are grouped under the
  // last part of their folded path.
  attachments_[std::string(attachment_name(folded))].push_back(
      Attachment{std::string(path), std::string(folded)});
}

void LinkTables::remove_attachment(std::string_view path, std::string_view folded) {
  auto found = attachments_.find(attachment_name(folded));
  if (found == attachments_.end()) return;
  // Removal matches on the path, not the folded form, and a group left empty is erased.
  std::erase_if(found->second, [&](const Attachment& a) { return a.path == path; });
  if (found->second.empty()) attachments_.erase(found);
}

std::size_t LinkTables::memory_bytes() const {
  return entries_.capacity() * sizeof(void*) + free_slots_.capacity() * 4 + ids_.memory_bytes() +
         names_.memory_bytes() + next_named_.capacity() * 4;
}

}  // namespace lorewood
