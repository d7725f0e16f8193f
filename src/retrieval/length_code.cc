/*
 * Maps a 32-bit length to one byte and back through a 256-entry table built on first use, in which
 * entries 0 to 31 equal their code and each later entry grows by a factor of 1.06. length_code
 * finds the largest entry not above the length, so it always rounds down, and code_length reads an
 * entry back.
 */
#include "retrieval/length_code.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lorewood {

namespace {

constexpr int kExactCodes = 32;
constexpr double kStep = 1.06;

std::array<std::uint32_t, 256> make_lengths() {
  std::array<std::uint32_t, 256> lengths{};
  double length = kExactCodes - 1;
  for (int code = 0; code < 256; ++code) {
    if (code < kExactCodes) {
      lengths[code] = static_cast<std::uint32_t>(code);
    } else {
      // Each step multiplies by 1.06, so from code 32 the entries run 32, 34, 36, …, always
      // strictly increasing.
      length = std::max(length * kStep, length + 1);
      lengths[code] = static_cast<std::uint32_t>(std::min(length, 4e9));
    }
  }
  return lengths;
}

const std::array<std::uint32_t, 256>& lengths() {
  static const std::array<std::uint32_t, 256> table = make_lengths();
  return table;
}

}  // namespace

std::uint8_t length_code(std::uint32_t length) {
  const auto& table = lengths();
  // The code whose length is nearest below or at `length`.
  auto above = std::upper_bound(table.begin(), table.end(), length);
  return static_cast<std::uint8_t>(above - table.begin() - 1);
}

std::uint32_t code_length(std::uint8_t code) { return lengths()[code]; }

}  // namespace lorewood
