/*
 * Interns folded tokens by appending each new text, NUL-terminated, to one buffer and recording
 * its start. Its number goes into an open-addressing table probed linearly from the seeded hash.
 * token_at maps a buffer offset back to its token by binary search.
 */
#include "query/keyword_index/token_dictionary.h"

#include <algorithm>
#include <cstring>

#include "platform/random.h"

namespace lorewood {

namespace {

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  // XOR-ing the high half of the 128-bit product into the low half lets the high product bits
  // reach the result.
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kOdd1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kOdd2 = 0xBF58476D1CE4E5B9ull;

std::uint64_t process_seed() {
  static const std::uint64_t seed = platform::random_u64();
  return seed;
}

}  // namespace

std::uint64_t TokenDictionary::hash(std::string_view token) {
  // A multiply-mix over 8-byte words: tokens are short and a scan hashes
  // millions of them, so a cryptographic hash would cost more than the scan.
  // The random seed keeps collisions from being chosen in advance.
  std::uint64_t h = process_seed() ^ (token.size() * kOdd1);
  const char* p = token.data();
  std::size_t n = token.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = mix(h ^ word, kOdd2);
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = mix(h ^ word, kOdd2);
  }
  return mix(h, kOdd1);
}

std::optional<std::uint32_t> TokenDictionary::find(std::string_view token,
                                                   std::uint64_t hashed) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hashed & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    // An empty slot ends the probe, and insert keeps the table at most half full, so one always
    // exists.
    if (slot == 0) return std::nullopt;
    if (text(slot - 1) == token) return slot - 1;
  }
}

std::uint32_t TokenDictionary::insert(std::string_view token, std::uint64_t hashed) {
  if (std::optional<std::uint32_t> known = find(token, hashed)) return *known;
  // The table grows before the new token is placed: from empty, (0 + 1) * 2 > 0 gives 16 slots;
  // with 8 tokens in 16 slots, 18 > 16 doubles it to 32.
  if ((starts_.size() + 1) * 2 > slots_.size()) grow_table();
  const auto number = static_cast<std::uint32_t>(starts_.size());
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  bytes_.append(token);
  bytes_.push_back('\0');
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hashed & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = number + 1;
  return number;
}

void TokenDictionary::grow_table() {
  std::vector<std::uint32_t> slots(std::max<std::size_t>(16, slots_.size() * 2), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t token = 0; token < starts_.size(); ++token) {
    // Slots hold only numbers, so each token is hashed again from its stored text.
    std::size_t at = hash(text(token)) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = token + 1;
  }
  slots_ = std::move(slots);
}

std::uint32_t TokenDictionary::token_at(std::size_t at) const {
  // With starts {0, 4, 9} and at = 5, upper_bound stops at 9, and one step back gives token 1; a
  // NUL byte maps to the token it ends.
  auto after = std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::uint32_t>(at));
  return static_cast<std::uint32_t>(after - starts_.begin() - 1);
}

std::size_t TokenDictionary::memory_bytes() const {
  return bytes_.capacity() + starts_.capacity() * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace lorewood
