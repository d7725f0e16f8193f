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

// What a note keeps of one distinct link target.
struct LinkTarget {
  LinkBase base = LinkBase::Name;
  std::string target;  // as written (how an unresolved link is reported)
  std::string path;    // decoded; an exact id is looked up with it
  std::string key;     // fold_link_text(path)

  bool operator==(const LinkTarget&) const = default;
};

// The targets of `links` in order of first occurrence, each (base, target)
// once; links to the note itself (LinkBase::Self) are not targets.
std::vector<LinkTarget> distinct_link_targets(const std::vector<LinkOccurrence>& links);

// Calls visit(name) with each text under which a note this target may name
// is known: the target's path (an id is matched as written) and the name key
// of its folded path ("index" and "readme" for a folder). Link prefilters
// (graph/name_keys.h) file a note's links under these.
void for_each_target_name(const LinkTarget& target,
                          const std::function<void(std::string_view)>& visit);

// The last part of a folded path without a final ".md": what a note of that
// path is called ("dir/my note.md" -> "my note"; "dir/" -> ""). Notes are
// found by it.
std::string_view link_name_key(std::string_view folded_path);

}  // namespace lorewood
