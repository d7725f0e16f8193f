// write_flow_yaml: values on one line in flow style.
#include "error/display_path.h"
#include "node/frontmatter/yaml_reader.h"
#include "node/frontmatter/yaml_scalar_style.h"
#include "node/frontmatter/yaml_writer.h"

namespace lorewood {
namespace {

// Writes a YamlValue as one line of flow YAML into out_ and keeps a failure's reason in error_;
// write_flow_yaml uses a fresh writer for each value.
class FlowWriter {
 public:
  bool value(const YamlValue& value, std::size_t depth) {
    switch (value.kind()) {
      case YamlValue::Kind::Null: out_ += "null"; return true;
      case YamlValue::Kind::Bool: out_ += value.as_bool() ? "true" : "false"; return true;
      case YamlValue::Kind::Int: out_ += std::to_string(value.as_int()); return true;
      case YamlValue::Kind::UInt: out_ += std::to_string(value.as_uint()); return true;
      case YamlValue::Kind::Float: out_ += format_yaml_float(value.as_float()); return true;
      case YamlValue::Kind::String:
        // Strings take the JSON double-quoted form, which YAML also reads, so no style choice is
        // needed; text that is not UTF-8 is refused rather than written.
        if (!is_valid_utf8(value.as_string())) return fail("string is not valid UTF-8");
        append_json_string(out_, value.as_string());
        return true;
      case YamlValue::Kind::Sequence: return sequence(value.as_sequence(), depth);
      case YamlValue::Kind::Mapping: return mapping(value.as_mapping(), depth);
      case YamlValue::Kind::Tagged:
        // A tagged value inside a tagged value would need two tags on one node, which the output
        // cannot express.
        if (value.tagged_value().kind() == YamlValue::Kind::Tagged)
          return fail("a value cannot carry two tags");
        append_yaml_tag(out_, value.tag());
        out_ += ' ';
        // The tag, a space, then the inner value, as in "!x [1]".
        return this->value(value.tagged_value(), depth);
    }
    return fail("unknown value kind");
  }

  std::string take() { return std::move(out_); }
  const std::string& error() const { return error_; }

 private:
  bool enter(std::size_t depth) {
    // depth counts the collections already entered. The outermost collection is level 1 (depth 0 +
    // 1), the same count the reader's limit uses.
    if (depth + 1 <= kYamlMaxDepth) return true;
    return fail("value nested deeper than " + std::to_string(kYamlMaxDepth) + " levels");
  }

  bool sequence(const YamlSequence& items, std::size_t depth) {
    if (!enter(depth)) return false;
    out_ += '[';
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) out_ += ", ";
      if (!value(items[k], depth + 1)) return false;
    }
    out_ += ']';
    return true;
  }

  bool mapping(const YamlMapping& entries, std::size_t depth) {
    if (!enter(depth)) return false;
    out_ += '{';
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (k > 0) out_ += ", ";
      // Keys go through value() as well, so a collection key is written as a flow collection.
      if (!value(entries[k].first, depth + 1)) return false;
      out_ += ": ";
      if (!value(entries[k].second, depth + 1)) return false;
    }
    out_ += '}';
    return true;
  }

  bool fail(std::string text) {
    // Only the first reason is kept. The failing call sets it, and the callers above it just
    // return false.
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  std::string out_;
  std::string error_;
};

}  // namespace

std::expected<std::string, std::string> write_flow_yaml(const YamlValue& value) {
  FlowWriter writer;
  // On failure the partial output is dropped and only the reason is returned.
  if (!writer.value(value, 0)) return std::unexpected(writer.error());
  return writer.take();
}

}  // namespace lorewood
