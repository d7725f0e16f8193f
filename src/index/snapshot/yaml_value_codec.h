// The snapshot's form of a frontmatter value (node/yaml_value.h).
//
//   ByteWriter out;
//   encode_yaml_value(out, value);
//   ByteReader in(out.bytes());
//   std::optional<YamlValue> back = decode_yaml_value(in);   // == value
//
// A kind byte, then the kind's content: nothing for null, a byte for a
// boolean, eight bytes for integers and floats (a float's bits, so that every
// value, NaN and -0.0 included, comes back as it was), a text for a string, a
// count and the items for a sequence and a mapping (key, value, in written
// order), the tag text and the inner value for a tagged value.
#pragma once

#include <optional>

#include "index/snapshot/byte_codec.h"
#include "node/yaml_value.h"

namespace lorewood::snapshot {

void encode_yaml_value(ByteWriter& out, const YamlValue& value);

// The value at the reader's position; nullopt when the bytes do not hold one
// (or nest deeper than any parsed frontmatter can).
std::optional<YamlValue> decode_yaml_value(ByteReader& in);

}  // namespace lorewood::snapshot
