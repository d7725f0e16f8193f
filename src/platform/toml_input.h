// The check every TOML text passes before it reaches the TOML reader.
//
//   if (auto checked = check_toml_input(text); !checked)
//     return fail(parse_error(checked.error()));   // "... (line 3, column 7)"
//   toml::table document = toml::parse(text);
//
// The reader (toml++ 3.3) assumes things of its input that malformed text can
// break, and then hits an assertion or code marked unreachable: a table header
// whose key starts with another character ("[#"), a '}' where an array expects
// a value ("[1, }"), and a non-ASCII character wherever it tests for white
// space (outside strings, after a backslash in a multi-line basic string, and
// after the white space that a line-ending backslash trims). This check refuses
// exactly those texts, and every text that is not valid TOML at the character
// level: invalid UTF-8, control characters other than tab and line breaks, a
// carriage return not followed by a line feed.
//
// A text the check passes can still be invalid TOML: the reader reports that.
// The check passes every valid TOML 1.0 document except one whose line-ending
// backslash (in a multi-line basic string) is followed, after the trimmed white
// space, by a non-ASCII character, which the reader cannot take safely.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lorewood {

// Nothing when `text` may be handed to the TOML reader; otherwise the problem,
// ending with " (line L, column C)" like the reader's own descriptions (lines
// and columns count from 1, columns in code points).
std::expected<void, std::string> check_toml_input(std::string_view text);

}  // namespace lorewood
