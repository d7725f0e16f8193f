// One link of a note as written, and what is kept of it to resolve it.
//
//   LinkOccurrence link = ...;          // from vault_links.h
//   link.text     // "![[Note#Heading|alias]]", "[guide](../setup/a%20b.md#x)"
//   link.target   // "Note", "../setup/a%20b.md": heading, block and alias cut
//   link.path     // "Note", "../setup/a b.md": what is resolved (decoded)
//   link.base     // where `path` is taken from (LinkBase)
//
// A note keeps the distinct targets of its links (`distinct_link_targets`),
// each with its `key`: the path folded (link_fold.h), which is what a vault
// compares against the folded paths of notes and attachments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

enum class LinkKind : std::uint8_t {
  Frontmatter,  // a frontmatter `links` entry, or a [[wikilink]] in a frontmatter value
  Wikilink,     // [[...]] or ![[...]] in the body
  Markdown,     // [text](path), ![alt](path), <path> forms and [label]: path definitions
};

// "frontmatter", "wikilink" or "markdown".
std::string_view link_kind_name(LinkKind kind);

// Where a link's path is taken from.
enum class LinkBase : std::uint8_t {
  Name,          // a file name or the end of a path, wherever it is ([[Note]], [[dir/Note]])
  Root,          // a path from the graph root ([x](/dir/note.md))
  Note,          // a path from the linking note's folder ([x](./note.md), [x](../a.md))
  NoteThenName,  // from the linking note's folder, else as a name ([x](dir/note.md))
  Self,          // only a heading or block of the linking note itself ([[#h]], [x](#h))
};

struct LinkOccurrence {
  LinkKind kind = LinkKind::Wikilink;
  LinkBase base = LinkBase::Name;
  std::string text;
  std::string target;
  std::string path;
};

// What a note keeps of one distinct link target: three texts, usually equal
// (a link [[n42]] has target, path and key n42), kept in one string so that
// a note with many links stays small.
class LinkTarget {
 public:
  LinkTarget() = default;
  LinkTarget(LinkBase base, std::string_view target, std::string_view path, std::string_view key);

  LinkBase base() const { return base_; }
  // As written: how an unresolved link is reported.
  std::string_view target() const { return std::string_view(text_).substr(0, path_at_); }
  // Decoded: an exact id is looked up with it.
  std::string_view path() const {
    return path_is_target_ ? target()
                           : std::string_view(text_).substr(path_at_, key_at_ - path_at_);
  }
  // fold_link_text(path()): what is compared with folded note and file paths.
  std::string_view key() const {
    return key_is_path_ ? path() : std::string_view(text_).substr(key_at_);
  }

  bool operator==(const LinkTarget&) const = default;

 private:
  std::string text_;  // target, then path unless equal, then key unless equal
  std::uint32_t path_at_ = 0;
  std::uint32_t key_at_ = 0;
  LinkBase base_ = LinkBase::Name;
  bool path_is_target_ = true;
  bool key_is_path_ = true;
};

// The targets of `links` in order of first occurrence, each (base, target)
// once; links to the note itself (LinkBase::Self) are not targets.
std::vector<LinkTarget> distinct_link_targets(const std::vector<LinkOccurrence>& links);

// Calls visit(name) with each text under which a note this target may name
// is known: the target's path (an id is matched as written) and the name key
// of its folded path ("index" and "readme" for a folder).
void for_each_target_name(const LinkTarget& target,
                          const std::function<void(std::string_view)>& visit);

// The last part of a folded path without a final ".md": what a note of that
// path is called ("dir/my note.md" -> "my note"; "dir/" -> ""). Notes are
// found by it.
std::string_view link_name_key(std::string_view folded_path);

}  // namespace lorewood
