/*
 * Writes YamlValue trees as block-style YAML, appending everything to one string inside
 * BlockWriter. node handles a value's tag, the space after its indicator and empty collections,
 * then hands off to sequence, mapping or scalar, and the first two call node again for each child;
 * entry writes one key and its value, switching to the explicit "? " form for collection keys and
 * long keys. The column passed down is where the parent's entries start: nested mappings add two,
 * a sequence under a key keeps it. The first failure's message is kept and false travels back up
 * to the public functions, which turn it into the error.
 */
#include "node/frontmatter/yaml_writer.h"

#include <array>
#include <string_view>

#include "error/display_path.h"
#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_scalar_style.h"

namespace lorewood {
namespace {

// An extra key with one of these names is refused, as the record's own field is written under it.
constexpr std::array<std::string_view, 5> kFieldKeys = {"id", "type", "links", "source",
                                                        "source_uri"};
// Longer keys are written after "? ", as YAML readers limit implicit keys.
constexpr std::size_t kLongestImplicitKey = 128;

// Where a node is written: the whole document, the value after "key:" in a
// block mapping, or the node after "-" (or "?" / ":" of an explicit key).
enum class Place { Root, MappingValue, Item };

bool is_collection(const YamlValue& value) {
  return value.kind() == YamlValue::Kind::Sequence || value.kind() == YamlValue::Kind::Mapping;
}

// Empty collections are written inline as "[]" or "{}", never as blocks.
bool is_empty_collection(const YamlValue& value) {
  return (value.kind() == YamlValue::Kind::Sequence && value.as_sequence().empty()) ||
         (value.kind() == YamlValue::Kind::Mapping && value.as_mapping().empty());
}

// Writes values as block-style YAML text.
class BlockWriter {
 public:
  // Writes `value` at `place`; `column` is where its parent's entries start.
  bool node(const YamlValue& value, std::size_t column, Place place, std::size_t depth,
            bool is_key = false) {
    const YamlValue* inner = &value;
    const std::string* tag = nullptr;
    if (value.kind() == YamlValue::Kind::Tagged) {
      inner = &value.tagged_value();
      tag = &value.tag();
      // A tag directly around another tagged value cannot be written.
      if (inner->kind() == YamlValue::Kind::Tagged) return fail("a value cannot carry two tags");
    }
    // depth counts the collections above; frontmatter field values start at 1.
    if (is_collection(*inner) && depth + 1 > kYamlMaxDepth)
      return fail("value nested deeper than " + std::to_string(kYamlMaxDepth) + " levels");
    // A block collection under a key starts on the next line; anything else
    // follows its indicator after one space.
    const bool block = is_collection(*inner) && !is_empty_collection(*inner);
    // After "-", "?" or ":" of an explicit key a space always follows; after "key:" too, unless an
    // untagged non-empty block collection follows, which starts on the next line.
    if (place == Place::Item || (place == Place::MappingValue && (tag || !block))) out_ += ' ';
    if (tag) {
      append_yaml_tag(out_, *tag);
      // A tagged block collection's tag ends its line and the collection starts on the next.
      if (!block) out_ += ' ';
    }
    if (is_empty_collection(*inner)) {
      out_ += inner->kind() == YamlValue::Kind::Sequence ? "[]" : "{}";
      return true;
    }
    switch (inner->kind()) {
      case YamlValue::Kind::Sequence: {
        // A sequence under a key shares the key's column; one after "-" or a
        // tag moves two columns right.
        const std::size_t at = place == Place::Item || tag ? column + 2 : column;
        const bool inline_first = place == Place::Item && !tag;
        // Under "key:" the sequence starts on a new line at the key's column.
        if (place == Place::MappingValue && !tag) return sequence(*inner, column, false, depth);
        // After "-" the first item shares the line, e.g. [[a, b]] becomes "- - a" then "  - b".
        return sequence(*inner, place == Place::Root && !tag ? 0 : at, inline_first, depth);
      }
      case YamlValue::Kind::Mapping: {
        const bool inline_first = place == Place::Item && !tag;
        // Mappings are indented two past the parent's column, except an untagged root at column 0.
        const std::size_t at = place == Place::Root && !tag ? 0 : column + 2;
        return mapping(*inner, at, inline_first, depth);
      }
      // Scalars get the column so a literal block's lines can be indented two past it.
      default: return scalar(*inner, column, is_key);
    }
  }

  bool frontmatter(const NodeMetadata& metadata) {
    bool ok = field("id", YamlValue::string(metadata.id)) &&
              field("type", YamlValue::string(metadata.node_type));
    if (ok && metadata.source) ok = field("source", YamlValue::string(*metadata.source));
    if (ok && !metadata.links.empty()) {
      YamlSequence links;
      links.reserve(metadata.links.size());
      for (const std::string& link : metadata.links) links.push_back(YamlValue::string(link));
      ok = field("links", YamlValue::sequence(std::move(links)));
    }
    // The loop stops at the first failure.
    for (auto it = metadata.extra.begin(); ok && it != metadata.extra.end(); ++it)
      ok = field(it->first, it->second);
    return ok;
  }

  std::string take() {
    // A text that is not empty ends with a line feed.
    if (!out_.empty()) out_ += '\n';
    return std::move(out_);
  }
  const std::string& error() const { return error_; }

 private:
  bool field(std::string_view key, const YamlValue& value) {
    start_line(0);
    // Top-level keys sit at column 0 and their values at depth 1.
    return entry(YamlValue::string(std::string(key)), value, 0, 1);
  }

  void start_line(std::size_t column) {
    // No line feed before the first line, so the text does not start with a blank line.
    if (!out_.empty()) out_ += '\n';
    out_.append(column, ' ');
  }

  bool sequence(const YamlValue& value, std::size_t column, bool inline_first, std::size_t depth) {
    bool first = true;
    for (const YamlValue& item : value.as_sequence()) {
      if (!(first && inline_first)) start_line(column);
      first = false;
      out_ += '-';
      if (!node(item, column, Place::Item, depth + 1)) return false;
    }
    return true;
  }

  bool mapping(const YamlValue& value, std::size_t column, bool inline_first, std::size_t depth) {
    bool first = true;
    for (const auto& [key, item] : value.as_mapping()) {
      if (!(first && inline_first)) start_line(column);
      first = false;
      if (!entry(key, item, column, depth + 1)) return false;
    }
    return true;
  }

  // One "key: value" entry whose key starts at the current position.
  bool entry(const YamlValue& key, const YamlValue& value, std::size_t column, std::size_t depth) {
    // Explicit form: "? key", then ": value" on a new line at the same column; both are written as
    // Item so a space follows the indicator.
    if (needs_explicit_key(key)) {
      out_ += '?';
      if (!node(key, column, Place::Item, depth, true)) return false;
      start_line(column);
      out_ += ':';
      return node(value, column, Place::Item, depth);
    }
    // An implicit key is written as Root, so no space precedes it; only scalars and empty
    // collections get here, and is_key keeps the style chooser from using a block.
    if (!node(key, column, Place::Root, depth, true)) return false;
    out_ += ':';
    return node(value, column, Place::MappingValue, depth);
  }

  static bool needs_explicit_key(const YamlValue& key) {
    const YamlValue& inner = key.untagged();
    if (is_collection(inner)) return !is_empty_collection(inner);
    const std::size_t tag_length = key.kind() == YamlValue::Kind::Tagged ? key.tag().size() : 0;
    // The full tag's length counts, not the written short form; e.g. a 129-byte string key goes
    // explicit.
    return inner.is_string() && tag_length + inner.as_string().size() > kLongestImplicitKey;
  }

  bool scalar(const YamlValue& value, std::size_t column, bool is_key) {
    switch (value.kind()) {
      case YamlValue::Kind::Null: out_ += "null"; return true;
      case YamlValue::Kind::Bool: out_ += value.as_bool() ? "true" : "false"; return true;
      case YamlValue::Kind::Int: out_ += std::to_string(value.as_int()); return true;
      case YamlValue::Kind::UInt: out_ += std::to_string(value.as_uint()); return true;
      case YamlValue::Kind::Float: out_ += format_yaml_float(value.as_float()); return true;
      case YamlValue::Kind::String: {
        const std::string& text = value.as_string();
        if (!is_valid_utf8(text)) return fail("string is not valid UTF-8");
        // Literal block lines are indented two past the entry's column.
        append_scalar(out_, text, choose_scalar_style(text, is_key), column + 2);
        return true;
      }
      // A tagged value reaching here is one whose tag node did not remove.
      default: return fail("unknown value kind");
    }
  }

  bool fail(std::string text) {
    // Only the first message is kept; later failures on the way up do not replace it.
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  std::string out_;
  std::string error_;
};

}  // namespace

std::expected<std::string, std::string> write_frontmatter_yaml(const NodeMetadata& metadata) {
  // Checked before anything is written, so a clashing key fails without partial output.
  for (std::string_view field : kFieldKeys) {
    if (metadata.extra.contains(std::string(field)))
      return std::unexpected("extra key `" + std::string(field) + "` names a field of the node");
  }
  BlockWriter writer;
  if (!writer.frontmatter(metadata)) return std::unexpected(writer.error());
  std::string text = writer.take();
  // The frontmatter ends at the first line that starts with "---"; the quoting
  // rules never produce one, and a text that did would be read back wrongly.
  if (text.find("\n---") != std::string::npos)
    return std::unexpected(std::string("a frontmatter line would start with ---"));
  return text;
}

std::expected<std::string, std::string> write_yaml(const YamlValue& value) {
  BlockWriter writer;
  // Any value is written from the root place at column 0 and depth 0.
  if (!writer.node(value, 0, Place::Root, 0)) return std::unexpected(writer.error());
  return writer.take();
}

}  // namespace lorewood
