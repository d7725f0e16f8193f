// Field lengths in one byte: exact up to 31, then steps of about 6%, which is
// finer than length normalisation can tell apart.
//
//   std::uint8_t code = length_code(1000);
//   code_length(code);   // 993 (within 6% of 1000)
#pragma once

#include <cstdint>

namespace lorewood {

// The code of a length (lengths beyond the last step take the last code).
std::uint8_t length_code(std::uint32_t length);
// The length a code stands for.
std::uint32_t code_length(std::uint8_t code);

}  // namespace lorewood
