#include "node/frontmatter/libfyaml_guard.h"

#include <cctype>

#include "error/display_path.h"

namespace lorewood {
namespace {

using Style = YamlEvent::Style;

bool is_block(Style style) { return style == Style::Literal || style == Style::Folded; }

// The header line of a block scalar whose content starts at `content`: the
// line before it (the content starts on the line after its header).
std::string_view header_line(std::string_view text, std::size_t content) {
  std::size_t end = std::min(content, text.size());
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string_view::npos ? 0 : start + 1;
  return text.substr(start, end - start);
}

// Whether a block scalar header carries an indentation indicator (a digit
// after the '|' or '>'); a digit in a trailing comment counts too, which only
// makes the guard more careful.
bool has_indentation_indicator(std::string_view header) {
  const std::size_t indicator = header.find_first_of("|>");
  if (indicator == std::string_view::npos) return true;  // not understood: distrust
  for (char c : header.substr(indicator + 1))
    if (std::isdigit(static_cast<unsigned char>(c))) return true;
  return false;
}

}  // namespace

bool LibfyamlGuard::on_event(const YamlEvent& event) {
  if (event.type != YamlEvent::Type::Scalar) return next_.on_event(event);
  if (is_block(event.style) && event.text == std::string_view("\0", 1)) {
    YamlEvent empty = event;
    empty.text = {};
    return next_.on_event(empty);
  }
  if (!trusted(event)) {
    refused_ = true;
    return false;
  }
  return next_.on_event(event);
}

bool LibfyamlGuard::trusted(const YamlEvent& scalar) const {
  // The text was checked before parsing: only a double-quoted escape yields NUL.
  if (scalar.style != Style::DoubleQuoted && scalar.text.find('\0') != std::string_view::npos)
    return false;
  if (!is_valid_utf8(scalar.text)) return false;
  switch (scalar.style) {
    case Style::SingleQuoted: {
      const std::size_t end = std::min(scalar.end.offset, text_.size());
      const std::size_t start = std::min(scalar.start.offset, end);
      return text_.substr(start, end - start).find("''''") == std::string_view::npos;
    }
    case Style::Folded: return false;
    case Style::Literal:
      return !has_indentation_indicator(header_line(text_, scalar.content_offset));
    default: return true;
  }
}

}  // namespace lorewood
