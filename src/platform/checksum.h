// Checksums of stored bytes, to tell a torn or altered file from the one we
// wrote.
//
//   std::uint32_t sum = platform::crc32(text);   // CRC-32 as zlib, gzip and PNG compute it
//
// CRC-32 (the IEEE polynomial, computed by zlib) detects every burst error up
// to 32 bits and any truncation or run of zeros with near certainty, which is
// what a crash leaves in a file; it is not meant to resist a deliberate forger.
#pragma once

#include <cstdint>
#include <string_view>

namespace lorewood::platform {

// The CRC-32 of `bytes` (0 for no bytes).
std::uint32_t crc32(std::string_view bytes);

}  // namespace lorewood::platform
