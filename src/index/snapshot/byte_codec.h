// Bytes of the snapshot file: little-endian integers, LEB128 lengths and
// counts, and texts as a length followed by their bytes.
//
//   ByteWriter out;
//   out.varint(3); out.text("abc"); out.u64(7);
//   ByteReader in(out.bytes());
//   std::uint64_t n = 0; std::string_view t; std::uint64_t v = 0;
//   bool whole = in.varint(n) && in.text(t) && in.u64(v) && in.at_end();
//
// A reader never reads past its bytes: every read returns false once the
// bytes run out (or a varint runs longer than ten bytes), and the caller then
// gives up on the whole file. `count` also refuses a count larger than the
// bytes left, so that no decoder reserves room for items that cannot follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_list.h"

namespace lorewood::snapshot {

class ByteWriter {
 public:
  void u8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void u32(std::uint32_t value) { fixed(value, 4); }
  void u64(std::uint64_t value) { fixed(value, 8); }
  void i64(std::int64_t value) { fixed(static_cast<std::uint64_t>(value), 8); }
  void varint(std::uint64_t value) {
    while (value >= 0x80) {
      bytes_.push_back(static_cast<char>(value | 0x80));
      value >>= 7;
    }
    bytes_.push_back(static_cast<char>(value));
  }
  void text(std::string_view text) {
    varint(text.size());
    bytes_.append(text);
  }
  void raw(std::string_view bytes) { bytes_.append(bytes); }

  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }
  std::size_t size() const { return bytes_.size(); }

 private:
  void fixed(std::uint64_t value, int size) {
    char little[8];
    for (int k = 0; k < size; ++k) little[k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    bytes_.append(little, static_cast<std::size_t>(size));
  }

  std::string bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool u8(std::uint8_t& value) {
    if (at_ == end_) return false;
    value = static_cast<std::uint8_t>(*at_++);
    return true;
  }
  bool u32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!fixed(wide, 4)) return false;
    value = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool u64(std::uint64_t& value) { return fixed(value, 8); }
  bool i64(std::int64_t& value) {
    std::uint64_t bits = 0;
    if (!fixed(bits, 8)) return false;
    value = static_cast<std::int64_t>(bits);
    return true;
  }
  bool varint(std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == end_) return false;
      const auto byte = static_cast<std::uint8_t>(*at_++);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return true;
    }
    return false;
  }
  // A count of items that each take at least one byte.
  bool count(std::size_t& value) {
    std::uint64_t wide = 0;
    if (!varint(wide) || wide > left()) return false;
    value = static_cast<std::size_t>(wide);
    return true;
  }
  bool text(std::string_view& text) {
    std::uint64_t size = 0;
    if (!varint(size) || size > left()) return false;
    text = std::string_view(at_, static_cast<std::size_t>(size));
    at_ += size;
    return true;
  }
  bool text(std::string& text) {
    std::string_view view;
    if (!this->text(view)) return false;
    text.assign(view);
    return true;
  }
  bool raw(std::string_view& bytes, std::size_t size) {
    if (size > left()) return false;
    bytes = std::string_view(at_, size);
    at_ += size;
    return true;
  }

  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  bool at_end() const { return at_ == end_; }

 private:
  bool fixed(std::uint64_t& value, int size) {
    if (left() < static_cast<std::size_t>(size)) return false;
    value = 0;
    for (int k = 0; k < size; ++k)
      value |= std::uint64_t{static_cast<unsigned char>(at_[k])} << (8 * k);
    at_ += size;
    return true;
  }

  const char* at_;
  const char* end_;
};

// A list of texts: its count, then each text.
inline void encode_text_list(ByteWriter& out, const TextList& texts) {
  out.varint(texts.size());
  for (std::string_view text : texts) out.text(text);
}

inline bool decode_text_list(ByteReader& in, TextList& texts) {
  std::size_t count = 0;
  if (!in.count(count)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    std::string_view text;
    if (!in.text(text)) return false;
    texts.push_back(text);
  }
  texts.shrink_to_fit();
  return true;
}

}  // namespace lorewood::snapshot
