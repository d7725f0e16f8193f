// A stable 64-bit hash of text, for keys that are stored on disk (the text a
// vector belongs to) or compared across runs (titles).
//
//   std::uint64_t h = TextHasher().add("title").add("\n\n").add(body).finish();
//   stable_text_hash("abc") == TextHasher().add("a").add("bc").finish();   // chunking does not
//   matter
//
// Not cryptographic: equal texts have equal hashes, and different texts differ
// with overwhelming probability. The function never changes, so stored hashes
// stay valid from one version to the next.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lorewood {

class TextHasher {
 public:
  TextHasher& add(std::string_view text) {
    std::size_t i = 0;
    length_ += text.size();
    while (filled_ != 0 && i < text.size()) push(text[i++]);
    for (; i + 8 <= text.size(); i += 8) absorb(load_little_endian(text.data() + i));
    while (i < text.size()) push(text[i++]);
    return *this;
  }

  std::uint64_t finish() {
    if (filled_ > 0) absorb(pending_);
    return mix(state_ ^ length_);
  }

 private:
  static std::uint64_t load_little_endian(const char* at) {
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | static_cast<unsigned char>(at[k]);
    return word;
  }
  void push(char c) {
    pending_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * filled_);
    if (++filled_ == 8) absorb(pending_);
  }
  void absorb(std::uint64_t word) {
    state_ = std::rotl(state_ ^ (word * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
    pending_ = 0;
    filled_ = 0;
  }
  // The finaliser of MurmurHash3.
  static std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
  }

  std::uint64_t state_ = 0x243F6A8885A308D3ull;
  std::uint64_t pending_ = 0;
  std::uint64_t length_ = 0;
  unsigned filled_ = 0;
};

inline std::uint64_t stable_text_hash(std::string_view text) {
  return TextHasher().add(text).finish();
}

}  // namespace lorewood
