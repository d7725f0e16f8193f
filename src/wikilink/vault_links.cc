/*
 * Reads a note body one line at a time through BodyScanner. The scanner keeps block state that
 * decides whether a line may hold links: an open fence, an open raw HTML block, an HTML comment, a
 * run of indented code, and a stack of container content columns. Allowed text goes to the inline
 * scanners. Lines must arrive in order, because each line's handling depends on the flags the
 * previous lines left. note_links puts frontmatter links first (`links` entries, then wikilinks in
 * any string nested under other keys) and appends the body's links after them.
 */
#include "wikilink/vault_links.h"

#include <optional>
#include <string>

#include "wikilink/inline_links.h"

namespace lorewood {
namespace {

constexpr int kTabWidth = 4;
constexpr int kCodeIndent = 4;

bool is_space(char c) { return c == ' ' || c == '\t'; }

bool is_blank(std::string_view line) {
  for (char c : line)
    if (!is_space(c) && c != '\r') return false;
  return true;
}

struct Indent {
  int columns = 0;
  std::size_t bytes = 0;
};

Indent leading_indent(std::string_view line) {
  Indent indent;
  while (indent.bytes < line.size() && is_space(line[indent.bytes])) {
    // A tab moves to the next multiple of kTabWidth: from column 2 it goes to 4, and from column 4
    // it goes to 8.
    indent.columns = line[indent.bytes] == '\t' ? (indent.columns / kTabWidth + 1) * kTabWidth
                                                : indent.columns + 1;
    ++indent.bytes;
  }
  return indent;
}

// Bytes of a list marker and the blanks after it ("- ", "* ", "12. ", "3) ")
// at the start of `content`; 0 when there is none.
std::size_t list_marker_length(std::string_view content) {
  std::size_t at = 0;
  if (!content.empty() && (content[0] == '-' || content[0] == '*' || content[0] == '+')) {
    at = 1;
  } else {
    while (at < content.size() && at < 9 && content[at] >= '0' && content[at] <= '9') ++at;
    if (at == 0 || at >= content.size() || (content[at] != '.' && content[at] != ')')) return 0;
    ++at;
  }
  // A marker that ends the line, such as "-" or "3." alone, still counts, with no blanks added.
  if (at == content.size()) return at;
  if (!is_space(content[at])) return 0;
  std::size_t blanks = 0;
  while (at + blanks < content.size() && is_space(content[at + blanks])) ++blanks;
  // Five or more blanks: the content starts after one, the rest is indentation.
  return at + (blanks > 4 ? 1 : blanks);
}

// Lines that open an admonition or a content tab, whose content is indented
// under them: "!!! note", "??? tip", "???+ info", "=== \"Tab\"".
bool opens_indented_container(std::string_view content) {
  for (std::string_view opener : {"!!!", "???", "==="}) {
    if (!content.starts_with(opener)) continue;
    std::string_view rest = content.substr(3);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '!')) rest.remove_prefix(1);
    // The opener must be followed by a blank or end the line, so "!!!x" and "===x" open nothing.
    return rest.empty() || is_space(rest[0]);
  }
  return false;
}

// "---", "***", "___" (three or more, blanks between allowed).
bool is_thematic_break(std::string_view content) {
  if (content.empty() || (content[0] != '-' && content[0] != '*' && content[0] != '_'))
    return false;
  int count = 0;
  for (char c : content) {
    // Every character must repeat the first or be blank. "- - -" counts 3, while "-*-" is rejected
    // at the '*'.
    if (c == content[0])
      ++count;
    else if (!is_space(c) && c != '\r')
      return false;
  }
  return count >= 3;
}

struct Fence {
  char mark = '`';
  std::size_t length = 0;
};

std::size_t run_length(std::string_view text, char c) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == c) ++n;
  return n;
}

std::optional<Fence> fence_opener(std::string_view content) {
  if (content.empty() || (content[0] != '`' && content[0] != '~')) return std::nullopt;
  const std::size_t length = run_length(content, content[0]);
  if (length < 3) return std::nullopt;
  // A backtick fence's info text holds no backtick (else it is inline code).
  if (content[0] == '`' && content.find('`', length) != std::string_view::npos) return std::nullopt;
  return Fence{content[0], length};
}

// `content` without leading block quote markers ("> > text" -> "text").
std::string_view without_quote_markers(std::string_view content) {
  while (content.starts_with('>')) {
    content.remove_prefix(1);
    while (!content.empty() && is_space(content[0])) content.remove_prefix(1);
  }
  return content;
}

bool closes_fence(std::string_view line, const Fence& fence) {
  std::string_view content = without_quote_markers(line.substr(leading_indent(line).bytes));
  const std::size_t length = run_length(content, fence.mark);
  // Indentation and quote markers are skipped first, so a fence inside a block quote can close.
  // The closing run may be longer than the opener but not shorter. It uses the opener's mark, so
  // "```" never closes a "~~~" fence, and only blanks may follow it.
  return length >= fence.length && is_blank(content.substr(length));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && lower(text[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// The closing tag of a raw HTML block opened by `content` ("</script>"), or
// empty when `content` opens none.
std::string_view raw_block_end(std::string_view content) {
  for (auto [open, close] : {std::pair<std::string_view, std::string_view>{"<script", "</script>"},
                             {"<style", "</style>"},
                             {"<pre", "</pre>"},
                             {"<textarea", "</textarea>"}}) {
    // Only the first open.size() bytes are compared, so the tag must start the content; "<SCRIPT"
    // matches too.
    if (content.size() < open.size() ||
        !contains_ignoring_case(content.substr(0, open.size()), open))
      continue;
    const std::string_view after = content.substr(open.size());
    // The tag name must end here, so "<pretty>" and "<stylesheet" open no raw block.
    if (after.empty() || after[0] == '>' || is_space(after[0]) || after[0] == '\r') return close;
  }
  return {};
}

// Reads a body line by line, keeping the block state that decides which text
// may hold links.
class BodyScanner {
 public:
  explicit BodyScanner(std::vector<LinkOccurrence>& out) : out_(out) {}

  void add_line(std::string_view line) {
    // The CR is cut so CRLF notes behave like LF ones.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The fence, raw block and comment checks come before the blank check, so blank lines inside
    // them leave the paragraph and code state untouched.
    if (fence_) {
      if (closes_fence(line, *fence_)) fence_.reset();
      return;
    }
    if (!raw_end_.empty()) {
      // The closing tag may sit anywhere on the line; the rest of that line is still not scanned.
      if (contains_ignoring_case(line, raw_end_)) raw_end_ = {};
      return;
    }
    if (in_comment_) {
      // Inside an HTML comment the whole line, indentation included, goes to the inline scanner
      // with no block parsing.
      scan_inline_links(line, in_comment_, out_);
      after_line(false);
      return;
    }
    // A blank line lets the next line close containers and start indented code.
    if (is_blank(line)) {
      prev_blank_ = true;
      prev_paragraph_ = false;
      return;
    }
    const Indent indent = leading_indent(line);
    std::string_view content = line.substr(indent.bytes);
    const std::size_t marker = list_marker_length(content);
    // Containers close only at a list marker or after a blank line, so a lazy continuation line
    // keeps them open. Every container whose content column is past this line's indent is popped.
    if (marker != 0 || prev_blank_) close_containers(indent.columns);
    // Code indentation is counted from the innermost container's content column. Under "- x" at
    // column 0 (content column 2), a line indented 6 columns is code, since 6 - 2 = 4.
    const int base = containers_.empty() ? 0 : containers_.back();
    // Indented code cannot interrupt a paragraph; an indented list item
    // (an outline line) is a list item unless it continues a code block.
    if (indent.columns - base >= kCodeIndent && !prev_paragraph_ && (prev_code_ || marker == 0)) {
      prev_code_ = true;
      prev_blank_ = false;
      return;
    }
    prev_code_ = false;
    block_line(indent, content, marker);
  }

 private:
  void close_containers(int columns) {
    while (!containers_.empty() && containers_.back() > columns) containers_.pop_back();
  }

  void after_line(bool paragraph) {
    prev_blank_ = false;
    prev_paragraph_ = paragraph;
  }

  void block_line(const Indent& indent, std::string_view content, std::size_t marker) {
    const int columns = indent.columns;
    content = without_quote_markers(content);
    if (marker != 0) {
      // The content column is the indent plus the marker bytes: "  12. x" pushes 2 + 4 = 6.
      containers_.push_back(columns + static_cast<int>(marker));
      content.remove_prefix(std::min(marker, content.size()));
    } else if (opens_indented_container(content)) {
      // Admonition and tab content starts four columns past the opener's indent.
      containers_.push_back(columns + kCodeIndent);
      scan_inline_links(content, in_comment_, out_);
      after_line(false);
      return;
    }
    // Fences are checked after the marker is cut, so "- ```" opens a fence.
    if (std::optional<Fence> fence = fence_opener(content)) {
      fence_ = fence;
      after_line(false);
      return;
    }
    if (std::string_view end = raw_block_end(content); !end.empty()) {
      // When the closing tag is on the same line, no state is kept. Either way, the opening line
      // is not scanned for links.
      if (!contains_ignoring_case(content, end)) raw_end_ = end;
      after_line(false);
      return;
    }
    // A reference definition uses the whole line, and the following line is not treated as a
    // paragraph continuation.
    if (scan_reference_definition(content, out_)) {
      after_line(false);
      return;
    }
    scan_inline_links(content, in_comment_, out_);
    // Headings and thematic breaks do not count as paragraphs, so an indented line right after
    // them may be code.
    after_line(!content.starts_with('#') && !is_thematic_break(content));
  }

  std::vector<LinkOccurrence>& out_;
  std::optional<Fence> fence_;
  // The view refers to a string literal in raw_block_end, so it stays valid.
  std::string_view raw_end_;  // the closing tag of an open raw HTML block
  bool in_comment_ = false;
  std::vector<int> containers_;  // content columns of open list items and admonitions
  // Starting as if after a blank lets an indented first line be code.
  bool prev_blank_ = true;
  bool prev_code_ = false;
  bool prev_paragraph_ = false;
};

void add_frontmatter_wikilinks(std::string_view text, std::vector<LinkOccurrence>& out) {
  for (std::size_t at = text.find("[["); at != std::string_view::npos;
       at = text.find("[[", at + 1)) {
    const std::size_t close = text.find("]]", at + 2);
    // Without a "]]" after this "[[" there is none after any later one, so the scan stops.
    if (close == std::string_view::npos) return;
    const std::size_t next = text.find("[[", at + 1);
    // "[[a [[b]]" yields only [[b]]; the first "[[" stays plain text.
    if (next < close) continue;
    add_wikilink(text.substr(at, close + 2 - at), text.substr(at + 2, close - at - 2),
                 LinkKind::Frontmatter, out);
    // The loop then resumes from close + 1, so a link that has been read is never searched inside
    // again.
    at = close;
  }
}

void add_value_wikilinks(const YamlValue& value, std::vector<LinkOccurrence>& out) {
  // Tags are stripped, and sequences and mappings are walked at any depth. Mapping keys themselves
  // are never scanned.
  const YamlValue& v = value.untagged();
  if (v.is_string()) {
    add_frontmatter_wikilinks(v.as_string(), out);
  } else if (v.is_sequence()) {
    for (const YamlValue& item : v.as_sequence()) add_value_wikilinks(item, out);
  } else if (v.is_mapping()) {
    for (const auto& [key, item] : v.as_mapping()) add_value_wikilinks(item, out);
  }
}

}  // namespace

std::vector<LinkOccurrence> body_links(std::string_view body) {
  std::vector<LinkOccurrence> out;
  BodyScanner scanner(out);
  std::size_t start = 0;
  while (start < body.size()) {
    // A final newline adds no empty last line, and an empty body gives no lines at all.
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    scanner.add_line(body.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<LinkOccurrence> note_links(const NodeMetadata& metadata, std::string_view body) {
  std::vector<LinkOccurrence> out;
  for (const std::string& link : metadata.links) {
    // An entry holding "[[" contributes only the wikilinks inside it. Otherwise the whole entry is
    // passed as both text and inner.
    if (link.find("[[") != std::string::npos)
      add_frontmatter_wikilinks(link, out);
    else
      add_wikilink(link, link, LinkKind::Frontmatter, out);
  }
  for (const auto& [key, value] : metadata.extra) add_value_wikilinks(value, out);
  std::vector<LinkOccurrence> body_part = body_links(body);
  out.insert(out.end(), std::make_move_iterator(body_part.begin()),
             std::make_move_iterator(body_part.end()));
  return out;
}

}  // namespace lorewood
