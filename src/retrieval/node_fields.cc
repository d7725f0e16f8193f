/*
 * Finds a node's title and builds the text its embedding stands for. node_title tries
 * frontmatter_title, then first_heading, then the id. first_heading walks the body with next_line
 * and flips a fence flag on each fence line. It returns the first ATX heading met outside a fence.
 * embedding_text and embedding_text_hash feed the same pieces in the same order: the frontmatter
 * title and the separator when the title is present, then the body.
 */
#include "retrieval/node_fields.h"

#include "platform/unicode_text.h"
#include "retrieval/text_hash.h"

namespace lorewood {

namespace {

constexpr std::string_view kTitleSeparator = "\n\n";

// Returns the line starting at `at` without its '\n' or trailing '\r', and moves `at` past the
// newline or to the end. For "a\r\nb" from 0, it gives "a" and sets at to 3.
std::string_view next_line(std::string_view text, std::size_t& at) {
  const std::size_t end = text.find('\n', at);
  const std::size_t stop = end == std::string_view::npos ? text.size() : end;
  std::string_view line = text.substr(at, stop - at);
  at = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::size_t leading_spaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool is_fence(std::string_view line) {
  const std::size_t indent = leading_spaces(line);
  // Allows up to three spaces of indent, like heading_text; a deeper indent is not a fence.
  if (indent > 3) return false;
  line.remove_prefix(indent);
  return line.starts_with("```") || line.starts_with("~~~");
}

// The heading text of an ATX heading line, or nullopt.
std::optional<std::string_view> heading_text(std::string_view line) {
  const std::size_t indent = leading_spaces(line);
  if (indent > 3) return std::nullopt;
  line.remove_prefix(indent);
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  if (level == 0 || level > 6) return std::nullopt;
  // The hashes must be followed by a space, a tab or the end of the line, so "#tag" is not a
  // heading. "#######" is also rejected by the level check above.
  if (level < line.size() && line[level] != ' ' && line[level] != '\t') return std::nullopt;
  std::string_view text = trim_unicode_whitespace(line.substr(level));
  while (!text.empty() && text.back() == '#') text.remove_suffix(1);
  text = trim_unicode_whitespace(text);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string_view> frontmatter_title(const NodeMetadata& metadata) {
  auto found = metadata.extra.find("title");
  if (found == metadata.extra.end()) return std::nullopt;
  const YamlValue& value = found->second.untagged();
  // A blank or non-string title counts as absent, so node_title falls through to the heading.
  if (!value.is_string() || !has_non_whitespace(value.as_string())) return std::nullopt;
  return std::string_view(value.as_string());
}

std::optional<std::string_view> first_heading(std::string_view body) {
  bool in_fence = false;
  for (std::size_t at = 0; at < body.size();) {
    const std::string_view line = next_line(body, at);
    if (is_fence(line)) {
      in_fence = !in_fence;
    } else if (!in_fence) {
      if (std::optional<std::string_view> text = heading_text(line)) return text;
    }
  }
  return std::nullopt;
}

std::string_view node_title(const NodeText& node) {
  if (std::optional<std::string_view> title = frontmatter_title(node.metadata)) return *title;
  if (std::optional<std::string_view> heading = first_heading(node.body)) return *heading;
  return node.id;
}

std::string embedding_text(const NodeText& node) {
  std::string text;
  if (std::optional<std::string_view> title = frontmatter_title(node.metadata)) {
    text.append(*title);
    text.append(kTitleSeparator);
  }
  text.append(node.body);
  return text;
}

std::uint64_t embedding_text_hash(const NodeText& node) {
  TextHasher hasher;
  if (std::optional<std::string_view> title = frontmatter_title(node.metadata))
    hasher.add(*title).add(kTitleSeparator);
  return hasher.add(node.body).finish();
}

}  // namespace lorewood
