/*
 * Splits a node file's text into its frontmatter YAML and its body, both as views into that text
 * with nothing copied. Leading byte order marks are skipped, and the text must then begin with
 * "---". The first later line that starts with "---" closes the frontmatter.
 */
#include "node/markdown_framing.h"

#include "platform/unicode_text.h"

namespace lorewood {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDelimiter = "---";

// `text` without leading Unicode white space.
std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_whitespace(decode_utf8_at(text, next))) break;
    begin = next;
  }
  return text.substr(begin);
}

}  // namespace

std::expected<MarkdownParts, FramingError> split_markdown(std::string_view text) {
  std::string_view rest = text;
  while (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  if (!rest.starts_with(kDelimiter)) return std::unexpected(FramingError::NoOpeningDelimiter);
  rest.remove_prefix(kDelimiter.size());
  // Any line starting with "---" matches, "----" included; close + 4 skips the line feed and the
  // three dashes.
  const std::size_t close = rest.find("\n---");
  if (close == std::string_view::npos) return std::unexpected(FramingError::NoClosingDelimiter);
  // The line feed before the closing delimiter ends the YAML text's last line.
  std::string_view yaml = trim_start(rest.substr(0, close + 1));
  std::string_view body = rest.substr(close + 4);
  if (body.starts_with('\n')) body.remove_prefix(1);
  return MarkdownParts{yaml, body};
}

}  // namespace lorewood
