// Links within one line of Markdown text, for vault_links.cc.
//
//   bool in_comment = false;
//   std::vector<LinkOccurrence> out;
//   scan_inline_links("see [[a]] and [b](b.md)", in_comment, out);  // two links
#pragma once

#include <string_view>
#include <vector>

#include "wikilink/link_occurrence.h"

namespace lorewood {

// Appends the links of one line of text (no code block, no line feed) to `out`.
// `in_comment` carries an HTML comment that is still open from one line to the
// next; inline code spans end with the line.
void scan_inline_links(std::string_view line, bool& in_comment, std::vector<LinkOccurrence>& out);

// When `line` (indentation removed) is a link reference definition
// "[label]: path 'title'", appends its link and returns true. Footnotes
// ("[^1]: ...") are not definitions.
bool scan_reference_definition(std::string_view line, std::vector<LinkOccurrence>& out);

// Appends the link of a wikilink's inner text ("Note#h|alias"), unless it
// names nothing ("|x", ""). `text` is the link as written.
void add_wikilink(std::string_view text, std::string_view inner, LinkKind kind,
                  std::vector<LinkOccurrence>& out);

// Appends the link of a Markdown destination ("../a%20b.md#h"), unless it is
// external or a block reference.
void add_markdown_link(std::string_view text, std::string_view destination,
                       std::vector<LinkOccurrence>& out);

}  // namespace lorewood
