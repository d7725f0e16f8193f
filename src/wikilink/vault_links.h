// The links of a note kept by a person, read the way note apps read Markdown.
//
//   std::vector<LinkOccurrence> links = note_links(metadata, body);
//   // frontmatter links first, then the body's, each in the order written
//
// Body links are [[wikilinks]] and ![[embeds]] (with headings, ^block
// references, aliases, and "\|" before an alias inside tables), inline
// Markdown links and images [text](path "title") and [text](<a path>),
// reference definitions "[label]: path", and the Logseq form
// [label]([[Page]]). External URLs (any scheme, or "//host") and block
// references ((uuid)) are not links to files. Nothing inside fenced code
// (``` or ~~~, closed by a fence of the same kind at least as long, or by the
// end of the note), indented code, inline code, HTML comments or raw
// <script>, <style>, <pre> and <textarea> blocks is a link. A "[[" that is not
// closed on its line, or that meets another "[[" before its "]]", is plain
// text and never swallows a later link.
//
// Indented code follows CommonMark, with the containers that notes use in
// practice: the content of list items (including outline lines indented by
// tabs, as outliners write them) and of admonitions and content tabs ("!!!",
// "???", "===" lines whose content is indented below them) is not code.
//
// Frontmatter links are the entries of `links` (an entry that holds no
// "[[...]]" is a link as a whole, "#heading" cut) and every [[wikilink]] in
// the string values of other keys, in key order.
#pragma once

#include <string_view>
#include <vector>

#include "node/node.h"
#include "wikilink/link_occurrence.h"

namespace lorewood {

// The links of a body, in the order they appear.
std::vector<LinkOccurrence> body_links(std::string_view body);

// The links of a whole note: frontmatter, then body.
std::vector<LinkOccurrence> note_links(const NodeMetadata& metadata, std::string_view body);

}  // namespace lorewood
