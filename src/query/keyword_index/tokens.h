// Tokens: the runs of word bytes of a text, which the keyword index files.
//
//   for_each_token("Deploy the API-gateway", [](std::string_view t) { ... });
//   // "Deploy", "the", "API", "gateway"
//
// Word bytes are the ASCII letters and digits and every byte of a non-ASCII
// character (0x80 and above); every other byte (space, punctuation, control)
// separates tokens. The split is by byte, so it needs no decoding and holds
// for any text. Tokens are filed folded (fold_ascii): A to Z become a to z,
// nothing else changes, exactly as search compares texts. Folding never turns
// a word byte into a separator or back, so the tokens of a folded text are the
// folded tokens of the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lorewood {

namespace detail {
constexpr std::array<bool, 256> word_byte_table() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
  return table;
}
inline constexpr std::array<bool, 256> kWordBytes = word_byte_table();
}  // namespace detail

inline bool is_word_byte(char c) { return detail::kWordBytes[static_cast<unsigned char>(c)]; }

// Calls visit(token) for each maximal run of word bytes of `text`, in order.
template <typename Visit>
void for_each_token(std::string_view text, Visit&& visit) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    while (p != end && !is_word_byte(*p)) ++p;
    const char* start = p;
    while (p != end && is_word_byte(*p)) ++p;
    if (p != start) visit(std::string_view(start, static_cast<std::size_t>(p - start)));
  }
}

}  // namespace lorewood
