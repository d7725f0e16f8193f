/*
 * Finds wikilinks, Markdown inline links and link reference definitions in one line of Markdown,
 * and appends them as LinkOccurrence records. scan_inline_links reads the line once and skips HTML
 * comments, backslash escapes and code spans; the open state of a comment carries across lines
 * through in_comment. Each "[[...]]" goes to add_wikilink, and each "[...](...)" goes through
 * parse_destination to add_markdown_link. Those two choose the base from a leading '/', './' or
 * '../', drop external and "((" destinations, and record a bare "#heading" as a link to the same
 * note. LineSearch caches forward searches so that many openings on one line do not make the scan
 * quadratic.
 */
#include "wikilink/inline_links.h"

#include <optional>
#include <string>
#include <utility>

#include "error/display_path.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

// "https:", "mailto:", "obsidian:" ... or "//host": a link that leaves the
// vault. One letter before ":" is taken for a drive, not a scheme.
bool is_external(std::string_view destination) {
  if (destination.starts_with("//")) return true;
  if (destination.empty() || !is_letter(destination[0])) return false;
  std::size_t at = 1;
  while (at < destination.size() && is_scheme_char(destination[at])) ++at;
  return at >= 2 && at < destination.size() && destination[at] == ':';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" and the like decoded; the text as written when the bytes it decodes
// to are not UTF-8.
std::string percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    // k + 2 < size makes sure both hex digits exist, so a "%2" at the end stays literal.
    int high = text[k] == '%' && k + 2 < text.size() ? hex_value(text[k + 1]) : -1;
    int low = high >= 0 ? hex_value(text[k + 2]) : -1;
    if (low < 0) {
      decoded += text[k];
      continue;
    }
    // For "a%20b", high 2 and low 0 give byte 32 (a space), and k skips past the two digits.
    decoded += static_cast<char>(high * 16 + low);
    k += 2;
  }
  // A lone "%FF" decodes to a byte that is not UTF-8, so the whole text comes back undecoded.
  return is_valid_utf8(decoded) ? decoded : std::string(text);
}

// '/' anchors at the root and './' or '../' at the linking note. Anything else takes the caller's
// default: Name for wikilinks, NoteThenName for Markdown.
LinkBase base_of_path(std::string_view path, LinkBase otherwise) {
  if (path.starts_with('/')) return LinkBase::Root;
  if (path.starts_with("./") || path.starts_with("../")) return LinkBase::Note;
  return otherwise;
}

void add_self(std::string_view text, LinkKind kind, std::vector<LinkOccurrence>& out) {
  out.push_back(LinkOccurrence{kind, LinkBase::Self, std::string(text), {}, {}});
}

// Finds what one line holds further on, remembering answers so that a line of
// many openings is still read in linear time: a search that found nothing
// finds nothing from any later position either.
class LineSearch {
 public:
  explicit LineSearch(std::string_view line) : line_(line) {
    for (std::size_t& at : no_run_after_) at = std::string_view::npos;
  }

  // The first "]]" at or after `from`.
  std::size_t close(std::size_t from) { return cached(from, "]]", found_[0]); }
  // The first "[[" at or after `from`.
  std::size_t open(std::size_t from) { return cached(from, "[[", found_[1]); }
  // The first `c` (one of the closers of a destination or title: > " ' )) at
  // or after `from`.
  std::size_t closer(std::size_t from, char c) {
    // '>' maps to slot 2, '"' to 3, '\'' to 4 and ')' to 5. slot - 2 indexes kClosers, which lists
    // the characters in that same order.
    const std::size_t slot = c == '>' ? 2 : c == '"' ? 3 : c == '\'' ? 4 : 5;
    return cached(from, std::string_view(&kClosers[slot - 2], 1), found_[slot]);
  }

  // Where the code span opening with the backtick run of `run` at `at` ends
  // (after its closing run of the same length), or npos when the line does not
  // close it.
  std::size_t code_span_end(std::size_t at, std::size_t run) {
    // A run of this length already found no closer from an earlier position, so none exists
    // further on.
    if (run < kRuns && no_run_after_[run] <= at) return std::string_view::npos;
    for (std::size_t k = at + run; k < line_.size();) {
      const std::size_t start = line_.find('`', k);
      if (start == std::string_view::npos) break;
      std::size_t end = start;
      while (end < line_.size() && line_[end] == '`') ++end;
      // Only a run of exactly the same length closes the span. For "``a`b``", the single backtick
      // is skipped and the span ends after the second double run.
      if (end - start == run) return end;
      k = end;
    }
    if (run < kRuns) no_run_after_[run] = at;
    return std::string_view::npos;
  }

 private:
  struct Found {
    std::size_t from = std::string_view::npos;  // where the last search started
    std::size_t at = 0;                         // what it found
  };

  std::size_t cached(std::size_t from, std::string_view needle, Found& found) {
    // A cached answer holds when the earlier search started at or before `from` and either found
    // nothing or found a match at or after `from`. For example, a search from 3 that found "]]" at
    // 10 also answers from 7, but not from 11.
    const bool known = found.from != std::string_view::npos && found.from <= from &&
                       (found.at == std::string_view::npos || found.at >= from);
    if (!known) found = Found{from, line_.find(needle, from)};
    return found.at;
  }

  static constexpr std::size_t kRuns = 16;
  static constexpr const char* kClosers = ">\"')";
  std::string_view line_;
  Found found_[6];
  std::size_t no_run_after_[kRuns];
};

// The destination of an inline link starting at `at` (just after "("), and
// the position after the closing ")"; nullopt when the text there is not one.
std::optional<std::pair<std::string_view, std::size_t>> parse_destination(std::string_view s,
                                                                          std::size_t at,
                                                                          LineSearch& search) {
  const std::size_t n = s.size();
  while (at < n && is_space(s[at])) ++at;
  std::string_view destination;
  std::size_t p = at;
  if (p < n && s[p] == '<') {
    std::size_t close = search.closer(p + 1, '>');
    if (close == std::string_view::npos) return std::nullopt;
    destination = s.substr(p + 1, close - p - 1);
    p = close + 1;
  } else {
    // A bare destination ends at a space or at the ')' that balances the opening one, so
    // "(a(b).md)" keeps "a(b).md".
    int depth = 0;
    while (p < n && !is_space(s[p])) {
      if (s[p] == '\\') {
        p = std::min(p + 2, n);
        continue;
      }
      if (s[p] == '(') ++depth;
      if (s[p] == ')' && depth-- == 0) break;
      ++p;
    }
    destination = s.substr(at, p - at);
  }
  while (p < n && is_space(s[p])) ++p;
  if (p < n && (s[p] == '"' || s[p] == '\'' || s[p] == '(')) {
    const char closer = s[p] == '(' ? ')' : s[p];
    std::size_t close = search.closer(p + 1, closer);
    if (close == std::string_view::npos) return std::nullopt;
    p = close + 1;
    while (p < n && is_space(s[p])) ++p;
  }
  // Anything other than ')' after the destination and title, as in "[a](b c)", means there is no
  // link.
  if (p >= n || s[p] != ')') return std::nullopt;
  return std::make_pair(destination, p + 1);
}

}  // namespace

void add_wikilink(std::string_view text, std::string_view inner, LinkKind kind,
                  std::vector<LinkOccurrence>& out) {
  std::string_view target = inner;
  // The alias after the first '|' is dropped, along with a backslash just before that bar, as in
  // "[[a\|b]]".
  if (std::size_t bar = target.find('|'); bar != std::string_view::npos) {
    target = target.substr(0, bar);
    if (target.ends_with('\\')) target.remove_suffix(1);  // "\|" inside a table
  }
  const std::size_t hash = target.find('#');
  target = trim_unicode_whitespace(target.substr(0, hash));
  // An empty target is a same-note link only when a '#' was present, as in "[[#h]]"; "[[|x]]" and
  // "[[]]" add nothing.
  if (target.empty()) {
    if (hash != std::string_view::npos) add_self(text, kind, out);
    return;
  }
  out.push_back(LinkOccurrence{kind, base_of_path(target, LinkBase::Name), std::string(text),
                               std::string(target), std::string(target)});
}

void add_markdown_link(std::string_view text, std::string_view destination,
                       std::vector<LinkOccurrence>& out) {
  destination = trim_unicode_whitespace(destination);
  // Logseq writes [label]([[Page]]) for a labelled page link.
  if (destination.size() >= 4 && destination.starts_with("[[") && destination.ends_with("]]")) {
    add_wikilink(text, destination.substr(2, destination.size() - 4), LinkKind::Wikilink, out);
    return;
  }
  if (destination.empty() || destination.starts_with("((") || is_external(destination)) return;
  // The query and fragment are cut off, so "a.md?x#h" gives the target "a.md".
  const std::size_t cut = destination.find_first_of("#?");
  std::string_view target = destination.substr(0, cut);
  if (target.empty()) {
    if (destination[0] == '#') add_self(text, LinkKind::Markdown, out);
    return;
  }
  // The path is percent-decoded while the target keeps its written form: "a%20b.md" gives the path
  // "a b.md".
  std::string path = percent_decode(target);
  out.push_back(LinkOccurrence{LinkKind::Markdown, base_of_path(path, LinkBase::NoteThenName),
                               std::string(text), std::string(target), std::move(path)});
}

void scan_inline_links(std::string_view s, bool& in_comment, std::vector<LinkOccurrence>& out) {
  std::vector<std::size_t> opens;  // "[" not closed yet
  LineSearch search(s);
  std::size_t i = 0;
  while (i < s.size()) {
    if (in_comment) {
      // The comment runs past the end of the line, so nothing more is scanned and in_comment stays
      // true for the next line.
      std::size_t end = s.find("-->", i);
      if (end == std::string_view::npos) return;
      in_comment = false;
      i = end + 3;
      continue;
    }
    const char c = s[i];
    if (c == '<' && s.substr(i).starts_with("<!--")) {
      in_comment = true;
      i += 4;
    } else if (c == '\\') {
      i += 2;
    } else if (c == '`') {
      std::size_t run = 1;
      while (i + run < s.size() && s[i + run] == '`') ++run;
      const std::size_t end = search.code_span_end(i, run);
      // An unclosed backtick run is plain text: only the run itself is skipped.
      i = end == std::string_view::npos ? i + run : end;
    } else if (c == '[' && i + 1 < s.size() && s[i + 1] == '[') {
      const std::size_t close = search.close(i + 2);
      const std::size_t next_open = search.open(i + 1);
      // A "[[" with no "]]" ahead, or with another "[[" before the first "]]", is not a wikilink.
      // Its '[' is pushed as a plain bracket and the scan moves one byte on, so for "[[[a]]" the
      // wikilink starts at the second '['.
      if (close == std::string_view::npos || next_open < close) {
        opens.push_back(i++);  // a stray "[[": plain text
        continue;
      }
      const std::size_t start = i > 0 && s[i - 1] == '!' ? i - 1 : i;
      add_wikilink(s.substr(start, close + 2 - start), s.substr(i + 2, close - i - 2),
                   LinkKind::Wikilink, out);
      i = close + 2;
    } else if (c == '[') {
      opens.push_back(i++);
    } else if (c == ']' && !opens.empty()) {
      const std::size_t open = opens.back();
      opens.pop_back();
      // A ']' that is not followed by a valid "(destination)" only closes its bracket, and no link
      // comes from it.
      auto link =
          i + 1 < s.size() && s[i + 1] == '(' ? parse_destination(s, i + 2, search) : std::nullopt;
      if (!link) {
        ++i;
        continue;
      }
      const std::size_t start = open > 0 && s[open - 1] == '!' ? open - 1 : open;
      add_markdown_link(s.substr(start, link->second - start), link->first, out);
      i = link->second;
    } else {
      ++i;
    }
  }
}

bool scan_reference_definition(std::string_view line, std::vector<LinkOccurrence>& out) {
  if (!line.starts_with('[') || line.starts_with("[^")) return false;
  const std::size_t close = line.find(']');
  // The label must be non-empty, hold no '[', and be followed directly by ':', so "[]: x" and "[a]
  // : x" are rejected.
  if (close == std::string_view::npos || close == 1 || close + 1 >= line.size() ||
      line[close + 1] != ':' || line.substr(1, close - 1).find('[') != std::string_view::npos)
    return false;
  std::string_view rest = line.substr(close + 2);
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return false;
  std::string_view destination;
  if (rest.front() == '<') {
    const std::size_t end = rest.find('>');
    if (end == std::string_view::npos) return false;
    destination = rest.substr(1, end - 1);
  } else {
    std::size_t end = 0;
    while (end < rest.size() && !is_space(rest[end])) ++end;
    destination = rest.substr(0, end);
  }
  add_markdown_link(trim_unicode_whitespace(line), destination, out);
  return true;
}

}  // namespace lorewood
