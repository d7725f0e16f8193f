// The fields of a node that recall reads, and their texts.
//
//   NodeText node{id, metadata, body, wikilinks, folded_tags, suppressed};
//   for_each_field_text(node, [](WordField field, std::string_view text) { ... });
//
// Fields, in this order: the title (frontmatter "title" when it holds text,
// else the first heading of the body, else the id); the tags; the body; the
// other frontmatter string values (strings inside lists and maps included,
// keys and non-string values left out); the link texts (frontmatter links,
// then the body's wikilink targets).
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

enum WordField : std::uint8_t {
  kTitleField,
  kTagsField,
  kBodyField,
  kFrontmatterField,
  kLinksField
};
inline constexpr std::size_t kWordFieldCount = 5;

// What recall reads of one node; views the node's parts, which must outlive it.
struct NodeText {
  std::string_view id;
  const NodeMetadata& metadata;
  std::string_view body;
  const TextList& wikilinks;
  const TextList& tags;
  bool suppressed = false;
};

// The frontmatter "title" when it is a string that is not blank.
std::optional<std::string_view> frontmatter_title(const NodeMetadata& metadata);

// The text of the first ATX heading ("# Title", "## Title", ...) outside
// fenced code, trimmed and without closing hashes; nullopt when there is none.
std::optional<std::string_view> first_heading(std::string_view body);

// The title as described above.
std::string_view node_title(const NodeText& node);

// The text that a node's vector stands for: the frontmatter title, if any, a
// blank line, then the body. Empty when the node has neither.
std::string embedding_text(const NodeText& node);
// stable_text_hash of embedding_text, without building it.
std::uint64_t embedding_text_hash(const NodeText& node);

// Calls visit(field, text) for every text of the node, fields in their order.
template <typename Visit>
void for_each_field_text(const NodeText& node, Visit&& visit);

namespace detail {
template <typename Visit>
void visit_strings(const YamlValue& value, Visit& visit) {
  const YamlValue& plain = value.untagged();
  if (plain.is_string()) {
    visit(kFrontmatterField, std::string_view(plain.as_string()));
  } else if (plain.is_sequence()) {
    for (const YamlValue& item : plain.as_sequence()) visit_strings(item, visit);
  } else if (plain.is_mapping()) {
    for (const auto& [key, item] : plain.as_mapping()) visit_strings(item, visit);
  }
}
}  // namespace detail

template <typename Visit>
void for_each_field_text(const NodeText& node, Visit&& visit) {
  visit(kTitleField, node_title(node));
  for (std::string_view tag : node.tags) visit(kTagsField, tag);
  visit(kBodyField, node.body);
  for (const auto& [key, value] : node.metadata.extra) {
    if (key == "title" || key == "tags") continue;
    detail::visit_strings(value, visit);
  }
  for (const std::string& link : node.metadata.links) visit(kLinksField, std::string_view(link));
  for (std::string_view link : node.wikilinks) visit(kLinksField, link);
}

}  // namespace lorewood
