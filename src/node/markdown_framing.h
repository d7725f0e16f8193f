// Framing of a node file's text: where the YAML frontmatter and the body lie.
//
//   ---            <- opening delimiter; text after it on this line is YAML too
//   id: a
//   note: |
//     kept line feed
//   ---            <- closing delimiter: the first line that starts with ---
//   Body.
//
// The YAML text runs from the first non-white-space character after the
// opening "---" up to and including the line feed that precedes the closing
// "---": its own line breaks and trailing blank lines stay, so that a block
// scalar at its end keeps its line feeds.
#pragma once

#include <expected>
#include <string_view>

namespace lorewood {

struct MarkdownParts {
  std::string_view yaml;  // a view into the text
  std::string_view body;  // a view into the text
};

enum class FramingError {
  NoOpeningDelimiter,  // the text (after byte order marks) does not start with ---
  NoClosingDelimiter,  // no line after the opening one starts with ---
};

// Splits `text` (leading U+FEFF byte order marks skipped). The body is what
// follows the closing "---", without the one line feed that may end that line.
std::expected<MarkdownParts, FramingError> split_markdown(std::string_view text);

}  // namespace lorewood
