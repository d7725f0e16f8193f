/*
 * Chooses and writes the YAML form of a string scalar so that reading it back gives the same
 * string. choose_scalar_style looks at the text's line breaks, tabs, unprintable characters, edge
 * whitespace, indicators and lookalikes. append_scalar then writes the text in that style. Plain
 * is chosen only when nothing could be read as syntax or as a non-string; single quotes when that
 * is the only risk; a literal block for a multi-line value that it keeps exactly; double quotes
 * with escapes for the rest. append_yaml_tag writes tags, and append_json_string writes the
 * JSON-compatible quoted form used by the flow writer.
 */
#include "node/frontmatter/yaml_scalar_style.h"

#include <cstdio>

#include "node/frontmatter/yaml_lookalikes.h"
#include "platform/unicode_text.h"

namespace lorewood {
namespace {

// Line breaks other than the line feed: a block would turn them into line
// feeds, and plain or single-quoted text would fold them.
bool is_other_break(char32_t c) { return c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Characters YAML text cannot hold as they are (tab and line feed aside).
bool is_unprintable(char32_t c) {
  // C0 controls other than tab and line feed, DEL, the C1 controls, U+FEFF, U+FFFE and U+FFFF.
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F) ||
         c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

bool is_blank_or_end(std::string_view text, std::size_t i) {
  return i >= text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\n';
}

struct Shape {
  bool line_feed = false;
  bool tab = false;
  bool needs_escapes = false;       // an unprintable character or another line break
  bool space_before_break = false;  // a line ends with a space or tab
};

Shape shape_of(std::string_view text) {
  Shape shape;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    // decode_utf8_at moves i past the whole sequence; at keeps its start so the byte before a line
    // feed can be checked.
    const char32_t c = decode_utf8_at(text, i);
    if (c == '\n') {
      shape.line_feed = true;
      // A blank before a line feed is recorded so literal_keeps can refuse literal style for the
      // text.
      if (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) shape.space_before_break = true;
    } else if (c == '\t') {
      shape.tab = true;
    } else if (is_other_break(c) || is_unprintable(c)) {
      shape.needs_escapes = true;
    }
  }
  return shape;
}

// Expects non-empty text; choose_scalar_style returns early for empty text.
bool edge_is_whitespace(std::string_view text) {
  std::size_t first = 0;
  if (is_unicode_whitespace(decode_utf8_at(text, first))) return true;
  // Walks back over continuation bytes to the last character's lead byte. For a text ending in a
  // three-byte character, last moves back two bytes.
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  return is_unicode_whitespace(decode_utf8_at(text, last));
}

// A literal block keeps the text exactly and needs no indentation indicator.
bool literal_keeps(std::string_view text, const Shape& shape) {
  // A leading space, tab or line feed would need an indentation indicator, which literal style is
  // never given here.
  const char first = text.front();
  return first != ' ' && first != '\t' && first != '\n' && !shape.space_before_break &&
         !edge_is_whitespace(text);
}

// Whether plain style carries the text (which has no break, tab or
// unprintable character, and is no lookalike): no indicator where a reader
// would see one.
bool plain_carries(std::string_view text) {
  // At the start of a line these would read as document markers.
  if (text.starts_with("---") || text.starts_with("...")) return false;
  switch (text.front()) {
    case '#':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '&':
    case '*':
    case '!':
    case '|':
    case '>':
    case '\'':
    case '"':
    case '%':
    case '@':
    case '`': return false;
    // "-", "?" and ":" are indicators only when a blank or the end follows, so "-x" stays plain
    // but "- x" does not.
    case '-':
    case '?':
    case ':':
      if (is_blank_or_end(text, 1)) return false;
      break;
    default: break;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // ": " would start a mapping value and " #" a comment. So "a:b" stays plain, while "a: b" and
    // "a #b" are quoted.
    if (text[i] == ':' && is_blank_or_end(text, i + 1)) return false;
    if (text[i] == '#' && i > 0 && text[i - 1] == ' ') return false;
  }
  return true;
}

void append_escape(std::string& out, char32_t c) {
  switch (c) {
    case 0: out += "\\0"; return;
    case 0x07: out += "\\a"; return;
    case 0x08: out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case 0x0B: out += "\\v"; return;
    case 0x0C: out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case 0x1B: out += "\\e"; return;
    case 0x85: out += "\\N"; return;
    case 0x2028: out += "\\L"; return;
    case 0x2029: out += "\\P"; return;
    default: break;
  }
  char buffer[12];
  // Every character escaped here is at most U+FFFF, so four hex digits always suffice.
  if (c <= 0xFF)
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
  else
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
  out += buffer;
}

void append_double_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = decode_utf8_at(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t' || c == '\n' || is_other_break(c) || is_unprintable(c)) {
      append_escape(out, c);
    } else {
      // Any other character is copied as its original bytes.
      out.append(text.substr(at, i - at));
    }
  }
  out += '"';
}

void append_single_quoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    // A quote is doubled, so it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

void append_literal(std::string& out, std::string_view text, std::size_t indent) {
  // "|-" keeps no final line break, so the text read back ends where its last line does.
  out += "|-";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    // Empty lines get no indentation, so the output holds no trailing spaces. With indent 2,
    // "a\n\nb" becomes "|-", "  a", "", "  b".
    if (!line.empty()) out.append(indent, ' ').append(line);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";

// '%' is not in the set, so a literal percent sign is escaped as %25.
bool is_uri_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("-;/?:@&=+$,_.~*'()[]").find(c) != std::string_view::npos;
}

void append_uri(std::string& out, std::string_view text) {
  for (char c : text) {
    if (is_uri_character(c)) {
      out += c;
    } else {
      char escaped[4];
      // Each disallowed byte becomes its own %XX, so a multi-byte UTF-8 character gives one escape
      // per byte.
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      out += escaped;
    }
  }
}

}  // namespace

void append_yaml_tag(std::string& out, std::string_view tag) {
  // "tag:yaml.org,2002:int" becomes "!!int", "!secret" stays "!secret", and any other tag is
  // written verbatim as "!<...>".
  if (tag.starts_with(kStandardTagPrefix)) {
    out += "!!";
    append_uri(out, tag.substr(kStandardTagPrefix.size()));
  } else if (tag.starts_with('!')) {
    out += '!';
    append_uri(out, tag.substr(1));
  } else {
    out += "!<";
    append_uri(out, tag);
    out += '>';
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = decode_utf8_at(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (is_other_break(c) || is_unprintable(c)) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  out += '"';
}

ScalarStyle choose_scalar_style(std::string_view text, bool is_key) {
  // An empty plain scalar would read as null, hence ''.
  if (text.empty()) return ScalarStyle::SingleQuoted;
  const Shape shape = shape_of(text);
  if (shape.needs_escapes) return ScalarStyle::DoubleQuoted;
  // A key is never written as a literal block; a multi-line key is double-quoted.
  if (shape.line_feed)
    return !is_key && literal_keeps(text, shape) ? ScalarStyle::Literal : ScalarStyle::DoubleQuoted;
  if (shape.tab) return ScalarStyle::DoubleQuoted;
  // "yes" becomes 'yes', " a" becomes ' a' and "a: b" becomes 'a: b', while "hello" stays plain.
  if (plain_reads_as_non_string(text) || edge_is_whitespace(text) || !plain_carries(text))
    return ScalarStyle::SingleQuoted;
  return ScalarStyle::Plain;
}

// indent is used only by the literal style, for the lines below its header.
void append_scalar(std::string& out, std::string_view text, ScalarStyle style, std::size_t indent) {
  switch (style) {
    case ScalarStyle::Plain: out.append(text); return;
    case ScalarStyle::SingleQuoted: append_single_quoted(out, text); return;
    case ScalarStyle::DoubleQuoted: append_double_quoted(out, text); return;
    case ScalarStyle::Literal: append_literal(out, text, indent); return;
  }
}

}  // namespace lorewood
