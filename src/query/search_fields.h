// What the searches read of a node, prepared once when the node is indexed.
//
//   SearchFields fields = make_search_fields(metadata);
//   for (std::size_t k = 0; k < fields.spans.size(); ++k)
//     ... fields.text(k) is one scored text, fields.spans[k].field its field
//
// Keyword and hybrid search score a node's id, type, frontmatter links and
// every other frontmatter key and value (as value_to_search_text gives it).
// Those texts are kept here back to back in one buffer, so that a search
// touches one block of memory per node instead of walking the frontmatter.
// The frontmatter entries that the filters interpret are kept already read:
// suppression, tags (folded), project, supersession, the canonical id and the
// validity bounds. The body is not copied; searches read it from the entry.
// Each link text also leaves a short key, so that the nodes that may link to a
// given node are found without reading their links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/node.h"
#include "platform/text_list.h"

namespace lorewood {

// The scored fields, one bit each (a set of them is a node's matched labels).
enum FieldLabel : std::uint8_t {
  kLabelId = 1 << 0,
  kLabelType = 1 << 1,
  kLabelBody = 1 << 2,
  kLabelLinks = 1 << 3,
  kLabelFrontmatter = 1 << 4,
};

struct SearchFields {
  struct Span {
    std::uint32_t end;  // where the text ends in `texts`; it starts where the previous ends
    FieldLabel field;
    bool operator==(const Span&) const = default;
  };

  // The id, the type, each frontmatter link, then each other frontmatter key
  // followed by its value's search text, in key order.
  std::string texts;
  std::vector<Span> spans;

  // The tags under "tags" (tags_from_value), folded (fold_ascii).
  TextList folded_tags;
  // "suppressed" holds the boolean true.
  bool suppressed = false;
  // "project" when it holds a string, else "project_id" when that does;
  // "supersedes" and "canonical_id" when they hold strings. Each is the text
  // of a span (a frontmatter value holding a string is its own search text).
  std::optional<std::string_view> project() const { return span_text(project_span); }
  std::optional<std::string_view> supersedes() const { return span_text(supersedes_span); }
  std::optional<std::string_view> canonical_id() const { return span_text(canonical_id_span); }
  static constexpr std::size_t kNoSpan = static_cast<std::size_t>(-1);
  std::size_t project_span = kNoSpan;
  std::size_t supersedes_span = kNoSpan;
  std::size_t canonical_id_span = kNoSpan;

  // "valid_from" and "valid_until", when they hold times (parse_time_value).
  std::optional<std::int64_t> valid_from;
  std::optional<std::int64_t> valid_until;

  std::string_view text(std::size_t span) const {
    const std::size_t begin = span == 0 ? 0 : spans[span - 1].end;
    return std::string_view(texts).substr(begin, spans[span].end - begin);
  }

  bool operator==(const SearchFields&) const = default;

 private:
  std::optional<std::string_view> span_text(std::size_t span) const {
    if (span == kNoSpan) return std::nullopt;
    return text(span);
  }
};

// Reads everything above from the node's metadata (whose id is the index key).
SearchFields make_search_fields(const NodeMetadata& metadata);

}  // namespace lorewood
