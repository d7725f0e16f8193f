// How the frontmatter writer writes one string (and a tag): the style that reads back as
// the same string (through this system's reader and YAML 1.1 readers such as
// PyYAML's safe_load) and is pleasant to edit, and the text in that style.
//
//   choose_scalar_style("note", false)        -> Plain        note
//   choose_scalar_style("123", false)         -> SingleQuoted '123'
//   choose_scalar_style("a\n\tb 🚀", false)   -> Literal      |-  (lines below)
//   choose_scalar_style("a\rb", false)        -> DoubleQuoted "a\rb"
//
// Rules, in order:
//   - a line break other than the line feed (carriage return, U+0085, U+2028,
//     U+2029), or a character that YAML text cannot hold as it is (control
//     characters, U+FEFF, U+FFFE, U+FFFF), makes the string double-quoted;
//   - a string with line feeds is a literal block ("|-") when the block keeps
//     it exactly: it does not start with a space, tab or line feed, does not
//     end with white space, and no line ends with a space or tab (editors
//     strip those); otherwise it is double-quoted. Keys are never blocks;
//   - a tab in a string without line feeds makes it double-quoted;
//   - a string a reader would take for null, a boolean, a number, a date or a
//     merge key (yaml_lookalikes.h), or that begins or ends with white space,
//     is single-quoted;
//   - a string that plain style cannot carry (an indicator at its start, ": "
//     or " #" inside, a trailing ':', a document marker at its start) is
//     single-quoted; every other string is plain.
// Characters above U+FFFF (emoji) and other printable characters are written
// as they are in every style.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lorewood {

enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal };

ScalarStyle choose_scalar_style(std::string_view text, bool is_key);

// Appends `text` in `style`. A literal block's header goes on the current
// line and its lines follow, each indented by `indent` spaces (empty lines
// stay empty); `text` must suit the style (choose_scalar_style).
void append_scalar(std::string& out, std::string_view text, ScalarStyle style, std::size_t indent);

// Appends a tag as written before its node: "!!int" for the standard tags,
// "!local" for local tags, "!<uri>" for any other; characters a tag cannot
// hold are %-escaped (readers decode them).
void append_yaml_tag(std::string& out, std::string_view tag);

// Appends `text` as a double-quoted scalar that is also a JSON string: control
// and line-separator characters as \uXXXX escapes, everything else as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace lorewood
