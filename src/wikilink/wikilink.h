// Wikilink extraction: [[target]], [[target#heading]], [[target|alias]].
//
//   extract_wikilink_targets("see [[a|A]] and [[b#h]]")   // {"a", "b"}
//   for_each_wikilink("[[a]] [[a]]", [](std::string_view inner) { ... });  // "a" twice
//
// This is the strict reading of a body: fenced code (between two "```", where
// ever they are) is left out; everything else, inline code included, counts.
// The Markdown-aware reading of notes kept by people is in vault_links.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

// The distinct link targets of a body, in order of first occurrence. Links
// inside fenced code blocks are ignored. Never fails.
std::vector<std::string> extract_wikilink_targets(std::string_view body);

// Calls visit(inner) for every bracketed occurrence, in order, repeats
// included: `inner` is the text between "[[" and "]]".
void for_each_wikilink(std::string_view body, const std::function<void(std::string_view)>& visit);

// The target of an occurrence's inner text: cut at the first "|", then at the
// first "#", trimmed of white space (possibly empty: no target).
std::string_view wikilink_target(std::string_view inner);

}  // namespace lorewood
