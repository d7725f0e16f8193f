// YAML writer: a node's frontmatter record, or any YamlValue, as YAML text in
// block style.
//
//   id: alpha
//   type: note
//   links:
//   - beta
//   note: |-
//     first line 🚀
//     <tab>indented with a tab
//
// Every string reads back as the same string through this system's reader and
// through YAML 1.1 readers (PyYAML safe_load); yaml_scalar_style.h says which
// style each string gets. Characters above U+FFFF and tabs in literal blocks
// are written as they are. Floats always carry a decimal point ("1.0",
// "1.0e+20", ".inf"), so that both kinds of reader see floats. Block
// collections under a key: a sequence shares the key's column, a mapping is
// indented by two; empty ones are written "[]" and "{}". Keys that are
// collections or longer than 128 bytes are written after "? ".
//
// The writer is this system's own: libyaml's emitter writes characters above
// U+FFFF and tabs as escapes, and libfyaml's emitter (0.7) drops trailing
// spaces and folds carriage returns into line breaks.
#pragma once

#include <expected>
#include <string>

#include "node/node.h"
#include "node/yaml_value.h"

namespace lorewood {

// The frontmatter as a block mapping: "id", "type", "source" (when present),
// "links" (when not empty), then the extra entries in key order. Fails with
// the writer's description (an extra key that names one of the record's
// fields, text that is not UTF-8, nesting deeper than the reader accepts).
std::expected<std::string, std::string> write_frontmatter_yaml(const NodeMetadata& metadata);

// One YAML document holding `value`, in block style.
std::expected<std::string, std::string> write_yaml(const YamlValue& value);

// `value` on one line in flow style, for a place inside a flow collection:
// strings double-quoted as JSON strings, sequences "[a, b]", mappings
// {"k": v}, so that a JSON frontmatter stays JSON where its values do. No
// line feed at the end. Fails as write_yaml does.
std::expected<std::string, std::string> write_flow_yaml(const YamlValue& value);

}  // namespace lorewood
