#include "platform/toml_input.h"

#include <cstdio>
#include <vector>

namespace lorewood {
namespace {

using Checked = std::expected<void, std::string>;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

unsigned char byte_at(std::string_view text, std::size_t k) {
  return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `i` (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const unsigned char b0 = byte_at(text, i);
  const unsigned char b1 = byte_at(text, i + 1);
  auto tail = [&](std::size_t n) {
    for (std::size_t k = 1; k <= n; ++k)
      if (!is_continuation(byte_at(text, i + k))) return false;
    return true;
  };
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return tail(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) return 0;
    return tail(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90)) return 0;
    return tail(3) ? 4 : 0;
  }
  return 0;
}

bool is_bare_key_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_blank_or_line_break(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A walk over the text with the line and column of the current byte.
class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  Checked characters();
  Checked structure();

 private:
  bool at_end(std::size_t ahead = 0) const { return pos_ + ahead >= text_.size(); }
  unsigned char peek(std::size_t ahead = 0) const { return byte_at(text_, pos_ + ahead); }
  void step();
  void step_code_point();
  std::unexpected<std::string> problem(std::string text, std::size_t ahead = 0) const;
  std::string shown(std::size_t ahead = 0) const;

  Checked table_header_start() const;
  Checked string();
  Checked multi_line_escape();
  Checked bare_value();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

void Scan::step() {
  if (peek() == '\n') {
    ++line_;
    column_ = 1;
  } else if (!is_continuation(peek())) {
    ++column_;
  }
  ++pos_;
}

void Scan::step_code_point() {
  step();
  while (!at_end() && is_continuation(peek())) step();
}

// `ahead` bytes further on the same line, all of them ASCII.
std::unexpected<std::string> Scan::problem(std::string text, std::size_t ahead) const {
  return std::unexpected(std::move(text) + " (line " + std::to_string(line_) + ", column " +
                         std::to_string(column_ + ahead) + ")");
}

std::string Scan::shown(std::size_t ahead) const {
  const std::size_t at = pos_ + ahead;
  if (at >= text_.size()) return "end of input";
  const unsigned char c = peek(ahead);
  if (c < 0x20 || c == 0x7F) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
  }
  std::string quoted(1, '\'');
  quoted.append(text_.substr(at, c < 0x80 ? 1 : utf8_sequence_length(text_, at)));
  quoted += '\'';
  return quoted;
}

// UTF-8 throughout, and no control character other than tab, line feed and a
// carriage return before a line feed, wherever it stands (TOML allows none
// elsewhere, in strings and comments included).
Checked Scan::characters() {
  while (!at_end()) {
    const unsigned char c = peek();
    if (c >= 0x80) {
      if (utf8_sequence_length(text_, pos_) == 0) return problem("invalid UTF-8");
    } else if ((c < 0x20 && c != '\t' && c != '\n' && !(c == '\r' && peek(1) == '\n')) ||
               c == 0x7F) {
      return problem("control character " + shown() + " is not allowed");
    }
    step_code_point();
  }
  return {};
}

// After the '[' that opens a table header: optional blanks, a second '[' for
// an array of tables, blanks, then the key must start (or the header end).
Checked Scan::table_header_start() const {
  std::size_t k = 1;
  while (peek(k) == ' ' || peek(k) == '\t') ++k;
  if (peek(k) == '[') {
    if (k > 1) return {};  // the reader refuses "[ [" itself
    ++k;
    while (peek(k) == ' ' || peek(k) == '\t') ++k;
  }
  const unsigned char c = peek(k);
  if (at_end(k) || is_bare_key_char(c) || c == '"' || c == '\'' || c == ']') return {};
  return problem("expected a key in the table header, saw " + shown(k), k);
}

// After a backslash in a multi-line basic string. The reader tests the next
// character for white space, and for a line-ending backslash also the first
// character after the trimmed blanks and line breaks: these must be ASCII.
Checked Scan::multi_line_escape() {
  if (at_end()) return {};
  if (peek() >= 0x80) return problem("expected an escape sequence, saw " + shown());
  if (!is_blank_or_line_break(peek())) {
    step();
    return {};
  }
  while (!at_end() && is_blank_or_line_break(peek())) step();
  if (peek() >= 0x80)
    return problem("a line-ending backslash must not be followed by " + shown() +
                   " (unsupported by the TOML reader)");
  return {};
}

// A basic or literal string, single- or multi-line, from its opening quote to
// the end of its closing quotes. A single-line string stops at a line break
// (the reader reports the unterminated string).
Checked Scan::string() {
  const unsigned char quote = peek();
  const bool basic = quote == '"';
  const bool multi_line = peek(1) == quote && peek(2) == quote;
  for (int k = 0; k < (multi_line ? 3 : 1); ++k) step();
  while (!at_end()) {
    const unsigned char c = peek();
    if (!multi_line && c == '\n') return {};
    if (basic && c == '\\') {
      step();
      if (multi_line) {
        if (auto escape = multi_line_escape(); !escape) return escape;
      } else if (!at_end()) {
        step_code_point();
      }
      continue;
    }
    if (c == quote && (!multi_line || (peek(1) == quote && peek(2) == quote))) {
      // Up to two more quotes belong to the string's content.
      std::size_t closing = 1;
      if (multi_line) {
        closing = 3;
        while (closing < 5 && peek(closing) == quote) ++closing;
      }
      for (std::size_t k = 0; k < closing; ++k) step();
      return {};
    }
    step_code_point();
  }
  return {};
}

// A value that is not a string, array or inline table: the reader scans it up
// to the next blank, line break, ']', '}', ',' or '#', testing each character
// on the way (a quote inside does not start a string), so it must be ASCII.
Checked Scan::bare_value() {
  static constexpr std::string_view kEnds = " \t\r\n]},#";
  while (!at_end() && kEnds.find(static_cast<char>(peek())) == std::string_view::npos) {
    if (peek() >= 0x80) return problem("unexpected character " + shown() + " in a value");
    step();
  }
  return {};
}

// Outside strings and comments: ASCII only; a table header's key; a value,
// not '}', after the '[' or ',' of an array.
Checked Scan::structure() {
  if (text_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
  enum class Expect { Nothing, Value, ArrayItem };
  std::vector<unsigned char> open;  // '[' of arrays and '{' of inline tables
  bool statement_start = true;      // nothing but blanks yet on this top-level line
  bool in_header = false;
  Expect expect = Expect::Nothing;
  while (!at_end()) {
    const unsigned char c = peek();
    if (c == ' ' || c == '\t' || c == '\r') {
      step();
    } else if (c == '\n') {
      statement_start = open.empty();
      step();
    } else if (c == '#') {
      while (!at_end() && peek() != '\n') step_code_point();
    } else if (c == '"' || c == '\'') {
      statement_start = false;
      expect = Expect::Nothing;
      if (auto checked = string(); !checked) return checked;
    } else if (expect != Expect::Nothing &&
               std::string_view("[]{},").find(c) == std::string_view::npos) {
      statement_start = false;
      expect = Expect::Nothing;
      if (auto checked = bare_value(); !checked) return checked;
    } else if (c >= 0x80) {
      return problem("unexpected character " + shown() + " outside a string or comment");
    } else if (c == '}' && expect == Expect::ArrayItem) {
      return problem("expected a value, saw '}'");
    } else {
      expect = Expect::Nothing;
      if (c == '[' && statement_start) {
        if (auto checked = table_header_start(); !checked) return checked;
        in_header = true;
      } else if (in_header) {
        in_header = c != ']';
      } else if (c == '[') {
        open.push_back(c);
        expect = Expect::ArrayItem;
      } else if (c == '{') {
        open.push_back(c);
      } else if ((c == ']' || c == '}') && !open.empty()) {
        open.pop_back();
      } else if (c == ',' && !open.empty() && open.back() == '[') {
        expect = Expect::ArrayItem;
      } else if (c == '=') {
        expect = Expect::Value;
      }
      statement_start = false;
      step();
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> check_toml_input(std::string_view text) {
  if (auto checked = Scan(text).characters(); !checked) return checked;
  return Scan(text).structure();
}

}  // namespace lorewood
