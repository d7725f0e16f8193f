// Variable-length unsigned integers, 7 bits a byte, low bits first (LEB128):
// the encoding of posting lists.
//
//   std::uint8_t buffer[kMaxVarintBytes];
//   std::size_t size = put_varint(buffer, 300);     // 2 bytes: AC 02
//   const std::uint8_t* at = buffer;
//   std::uint32_t value = get_varint(at);           // 300; `at` moves past it
#pragma once

#include <cstddef>
#include <cstdint>

namespace lorewood {

inline constexpr std::size_t kMaxVarintBytes = 5;

// Writes `value` at `out`; returns the number of bytes written (1 to 5).
inline std::size_t put_varint(std::uint8_t* out, std::uint32_t value) {
  std::size_t size = 0;
  while (value >= 0x80) {
    out[size++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[size++] = static_cast<std::uint8_t>(value);
  return size;
}

// Reads the value at `at` and moves `at` past it. The input must be well formed.
inline std::uint32_t get_varint(const std::uint8_t*& at) {
  std::uint32_t value = *at & 0x7F;
  if (*at++ < 0x80) return value;
  for (int shift = 7;; shift += 7) {
    const std::uint8_t byte = *at++;
    value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace lorewood
