/*
 * Computes the CRC-32 of a byte view through zlib's crc32_z, starting from zlib's initial value.
 */
#include "platform/checksum.h"

#include <zlib.h>

namespace lorewood::platform {

std::uint32_t crc32(std::string_view bytes) {
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  return static_cast<std::uint32_t>(::crc32_z(::crc32_z(0, Z_NULL, 0), data, bytes.size()));
}

}  // namespace lorewood::platform
