/*
 * Encodes a frontmatter value as a kind byte followed by its content, and decodes it recursively.
 * decode_at reads the kind and hands off to decode_items, decode_pairs, the tag branch or
 * decode_scalar. Each nested value is decoded one level deeper, so depth counts the enclosing
 * containers and tags, and a cap on depth stops runaway recursion. Any failed read or out-of-range
 * byte makes the whole decode return nullopt.
 */
#include "index/snapshot/yaml_value_codec.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace lorewood::snapshot {
namespace {

// Deeper than the frontmatter reader allows (tags add a level each).
constexpr int kMaxDepth = 1024;

using Kind = YamlValue::Kind;

// Declared ahead because decode_items and decode_pairs call it, and it calls them in turn.
std::optional<YamlValue> decode_at(ByteReader& in, int depth);

std::optional<YamlSequence> decode_items(ByteReader& in, int depth) {
  std::size_t count = 0;
  if (!in.count(count)) return std::nullopt;
  YamlSequence items;
  items.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::optional<YamlValue> item = decode_at(in, depth + 1);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
  return items;
}

std::optional<YamlMapping> decode_pairs(ByteReader& in, int depth) {
  std::size_t count = 0;
  if (!in.count(count)) return std::nullopt;
  YamlMapping pairs;
  pairs.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Keys are full values, not only strings, and are kept in written order without any check for
    // duplicates.
    std::optional<YamlValue> key = decode_at(in, depth + 1);
    if (!key) return std::nullopt;
    std::optional<YamlValue> value = decode_at(in, depth + 1);
    if (!value) return std::nullopt;
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

std::optional<YamlValue> decode_scalar(ByteReader& in, Kind kind) {
  std::uint64_t bits = 0;
  switch (kind) {
    case Kind::Null: return YamlValue::null();
    case Kind::Bool: {
      std::uint8_t flag = 0;
      if (!in.u8(flag) || flag > 1) return std::nullopt;
      return YamlValue::boolean(flag == 1);
    }
    case Kind::String: {
      std::string text;
      if (!in.text(text)) return std::nullopt;
      return YamlValue::string(std::move(text));
    }
    // Int, UInt and Float fall through to the shared eight-byte read. Sequence, Mapping and Tagged
    // never reach this point, because decode_at handles them first.
    default: break;
  }
  if (!in.u64(bits)) return std::nullopt;
  // The eight bytes written by i64 are read back as raw bits and converted, so -1 comes back as
  // -1.
  if (kind == Kind::Int) return YamlValue::integer(static_cast<std::int64_t>(bits));
  if (kind == Kind::UInt) return YamlValue::unsigned_integer(bits);
  return YamlValue::floating(std::bit_cast<double>(bits));
}

std::optional<YamlValue> decode_at(ByteReader& in, int depth) {
  std::uint8_t kind_byte = 0;
  // Rejects a kind byte above Tagged, the highest accepted kind, and any value nested more than
  // 1024 levels deep, which keeps the recursion's stack bounded.
  if (depth > kMaxDepth || !in.u8(kind_byte) || kind_byte > static_cast<int>(Kind::Tagged))
    return std::nullopt;
  const auto kind = static_cast<Kind>(kind_byte);
  if (kind == Kind::Sequence) {
    std::optional<YamlSequence> items = decode_items(in, depth);
    if (!items) return std::nullopt;
    return YamlValue::sequence(std::move(*items));
  }
  if (kind == Kind::Mapping) {
    std::optional<YamlMapping> pairs = decode_pairs(in, depth);
    if (!pairs) return std::nullopt;
    return YamlValue::mapping(std::move(*pairs));
  }
  if (kind == Kind::Tagged) {
    std::string tag;
    if (!in.text(tag)) return std::nullopt;
    std::optional<YamlValue> inner = decode_at(in, depth + 1);
    if (!inner) return std::nullopt;
    return YamlValue::tagged(std::move(tag), std::move(*inner));
  }
  return decode_scalar(in, kind);
}

}  // namespace

void encode_yaml_value(ByteWriter& out, const YamlValue& value) {
  out.u8(static_cast<std::uint8_t>(value.kind()));
  switch (value.kind()) {
    case Kind::Null: return;
    case Kind::Bool: return out.u8(value.as_bool() ? 1 : 0);
    case Kind::Int: return out.i64(value.as_int());
    case Kind::UInt: return out.u64(value.as_uint());
    case Kind::Float: return out.u64(std::bit_cast<std::uint64_t>(value.as_float()));
    case Kind::String: return out.text(value.as_string());
    case Kind::Sequence:
      out.varint(value.as_sequence().size());
      for (const YamlValue& item : value.as_sequence()) encode_yaml_value(out, item);
      return;
    case Kind::Mapping:
      out.varint(value.as_mapping().size());
      for (const auto& [key, item] : value.as_mapping()) {
        encode_yaml_value(out, key);
        encode_yaml_value(out, item);
      }
      return;
    // The tag text is written before the inner value, matching the order the decoder reads them
    // in.
    case Kind::Tagged: out.text(value.tag()); return encode_yaml_value(out, value.tagged_value());
  }
}

std::optional<YamlValue> decode_yaml_value(ByteReader& in) { return decode_at(in, 0); }

}  // namespace lorewood::snapshot
