/*
 * Turns parser marks and byte offsets of a text into the " at line L column C" suffix of error
 * texts, shifted by where the text starts in its file.
 */
#include "node/frontmatter/yaml_events.h"

#include <algorithm>

namespace lorewood {

std::string YamlPositions::position(YamlMark mark) const {
  std::size_t file_line = origin_.line + mark.line;
  std::size_t file_column = (mark.line == 0 ? origin_.column : 1) + mark.column;
  return " at line " + std::to_string(file_line) + " column " + std::to_string(file_column);
}

std::string YamlPositions::position_of_offset(std::size_t offset) const {
  // An offset past the end counts as the end of the text.
  offset = std::min(offset, text_.size());
  YamlMark mark;
  for (std::size_t k = 0; k < offset; ++k) {
    unsigned char c = static_cast<unsigned char>(text_[k]);
    if (c == '\n') {
      ++mark.line;
      mark.column = 0;
    } else if ((c & 0xC0) != 0x80) {
      ++mark.column;
    }
  }
  return position(mark);
}

}  // namespace lorewood
