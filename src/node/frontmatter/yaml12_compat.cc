#include "node/frontmatter/yaml12_compat.h"

#include <array>
#include <cctype>
#include <vector>

namespace lorewood {
namespace {

// U+2028, U+2029 (three bytes each) and U+0085 (two bytes).
constexpr std::array<std::string_view, 3> kLineSeparators = {"\xE2\x80\xA8", "\xE2\x80\xA9",
                                                             "\xC2\x85"};

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// The characters a placeholder may be taken from: U+E000..U+F8FF (the private
// use area) for three UTF-8 bytes, U+0100..U+07FF for two; all printable.
struct PlaceholderRange {
  char32_t first, last;
};
constexpr PlaceholderRange kThreeBytes{0xE000, 0xF8FF};
constexpr PlaceholderRange kTwoBytes{0x0100, 0x07FF};

// The characters of both ranges that `text` mentions, as they are or as a
// \u or \U escape, found in one pass (a search per candidate would make a
// text holding many of them quadratic to read).
class Mentioned {
 public:
  explicit Mentioned(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '\\' && i + 1 < text.size()) {
        const char kind = text[i + 1];
        if (kind == 'u' || kind == 'U') mark_escape(text.substr(i + 2, kind == 'u' ? 4 : 8));
      } else if (byte >= 0xC0 && byte < 0xE0 && i + 1 < text.size()) {
        mark(static_cast<char32_t>(((byte & 0x1F) << 6) | (text[i + 1] & 0x3F)));
      } else if (byte >= 0xE0 && byte < 0xF0 && i + 2 < text.size()) {
        mark(static_cast<char32_t>(((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) |
                                   (text[i + 2] & 0x3F)));
      }
    }
  }

  bool contains(char32_t c) const {
    if (c >= kThreeBytes.first && c <= kThreeBytes.last) return three_[c - kThreeBytes.first];
    if (c >= kTwoBytes.first && c <= kTwoBytes.last) return two_[c - kTwoBytes.first];
    return false;
  }
  void mark(char32_t c) {
    if (c >= kThreeBytes.first && c <= kThreeBytes.last) three_[c - kThreeBytes.first] = true;
    if (c >= kTwoBytes.first && c <= kTwoBytes.last) two_[c - kTwoBytes.first] = true;
  }

 private:
  void mark_escape(std::string_view digits) {
    char32_t c = 0;
    for (char d : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(d))) return;
      const int value = std::isdigit(static_cast<unsigned char>(d))
                            ? d - '0'
                            : std::tolower(static_cast<unsigned char>(d)) - 'a' + 10;
      c = c * 16 + static_cast<char32_t>(value);
      if (c > 0x10FFFF) return;
    }
    mark(c);
  }

  std::vector<bool> three_ = std::vector<bool>(kThreeBytes.last - kThreeBytes.first + 1);
  std::vector<bool> two_ = std::vector<bool>(kTwoBytes.last - kTwoBytes.first + 1);
};

// A character of `length` UTF-8 bytes that neither the text nor an earlier
// placeholder mentions (the chosen one is marked); empty when none is left.
std::string placeholder_for(Mentioned& mentioned, std::size_t length) {
  const PlaceholderRange range = length == 3 ? kThreeBytes : kTwoBytes;
  for (char32_t c = range.first; c <= range.last; ++c) {
    if (mentioned.contains(c)) continue;
    mentioned.mark(c);
    return utf8_of(c);
  }
  return {};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to);
}

bool is_tab_only_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.find('\t') != std::string_view::npos &&
         line.find_first_not_of(" \t") == std::string_view::npos;
}

// Calls `visit(begin, end)` for each line, its line feed excluded.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    visit(begin, end);
    begin = end + 1;
  }
}

}  // namespace

bool has_tab_only_line(std::string_view text) {
  bool found = false;
  for_each_line(text, [&](std::size_t begin, std::size_t end) {
    found |= is_tab_only_line(text.substr(begin, end - begin));
  });
  return found;
}

std::expected<std::optional<Yaml12Text>, std::string> yaml12_text(std::string_view text,
                                                                  bool blank_tab_lines) {
  // Most texts need no rewrite: say so before copying them.
  bool has_separator = false;
  for (std::string_view separator : kLineSeparators)
    has_separator |= text.find(separator) != std::string_view::npos;
  if (!has_separator && !blank_tab_lines) return std::nullopt;
  Yaml12Text rewrite{std::string(text), {}, {}};
  std::optional<Mentioned> mentioned;
  for (std::string_view separator : kLineSeparators) {
    if (text.find(separator) == std::string_view::npos) continue;
    if (!mentioned) mentioned.emplace(text);
    std::string placeholder = placeholder_for(*mentioned, separator.size());
    // Read as it is, the separator would be a line break: refuse instead.
    if (placeholder.empty())
      return std::unexpected(std::string("too many distinct characters to read a line separator"));
    replace_all(rewrite.text, separator, placeholder);
    rewrite.placeholders.emplace_back(std::move(placeholder), std::string(separator));
  }
  if (blank_tab_lines) {
    for_each_line(text, [&](std::size_t begin, std::size_t end) {
      if (!is_tab_only_line(text.substr(begin, end - begin))) return;
      for (std::size_t k = begin; k < end; ++k)
        if (rewrite.text[k] == '\t') rewrite.text[k] = ' ';
      rewrite.changed_lines.emplace_back(begin, end);
    });
  }
  if (rewrite.placeholders.empty() && rewrite.changed_lines.empty()) return std::nullopt;
  return rewrite;
}

std::string_view Yaml12Sink::restored(std::string_view text, std::string& buffer) const {
  bool found = false;
  for (const auto& [placeholder, original] : rewrite_.placeholders)
    found |= text.find(placeholder) != std::string_view::npos;
  if (!found) return text;
  buffer.assign(text);
  for (const auto& [placeholder, original] : rewrite_.placeholders)
    replace_all(buffer, placeholder, original);
  return buffer;
}

bool Yaml12Sink::on_event(const YamlEvent& event) {
  if (event.type == YamlEvent::Type::Scalar) {
    for (const auto& [begin, end] : rewrite_.changed_lines) {
      if (event.start.offset < end && begin < event.end.offset) {
        refused_ = true;
        return false;
      }
    }
  }
  YamlEvent mapped = event;
  mapped.text = restored(event.text, text_);
  mapped.anchor = restored(event.anchor, anchor_);
  mapped.tag = restored(event.tag, tag_);
  return next_.on_event(mapped);
}

}  // namespace lorewood
