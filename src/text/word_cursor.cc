#include "text/word_cursor.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lorewood {

namespace {

enum class CharKind : std::uint8_t {
  kOther,       // separates words
  kLetter,      // a letter: may sit on either side of a joining apostrophe
  kWordChar,    // a digit or combining mark: part of a word
  kApostrophe,  // joins two letters
  kFormat,      // invisible format character (soft hyphen, joiners): kept inside a word
  kSingle,      // an ideograph or kana: a word of its own
};

constexpr std::array<CharKind, 128> ascii_kinds() {
  std::array<CharKind, 128> kinds{};
  for (int c = '0'; c <= '9'; ++c) kinds[c] = CharKind::kWordChar;
  for (int c = 'a'; c <= 'z'; ++c) kinds[c] = CharKind::kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = CharKind::kLetter;
  kinds['\''] = CharKind::kApostrophe;
  return kinds;
}

constexpr std::array<CharKind, 128> kAsciiKinds = ascii_kinds();

// Per byte: kSeparator for an ASCII byte that ends a word whatever follows,
// kSpecial for the apostrophe and every non-ASCII byte (read character by
// character), else the byte folded (letters lower-cased, digits as they are).
constexpr std::uint8_t kSeparator = 0, kSpecial = 1;
constexpr std::array<std::uint8_t, 256> ascii_lower() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c >= 0x80 ? kSpecial : kSeparator;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<std::uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<std::uint8_t>(c | 0x20);
  table['\''] = kSpecial;
  return table;
}
constexpr std::array<std::uint8_t, 256> kAsciiLower = ascii_lower();

// Scripts written without spaces between words, where each character is taken
// as a word: kana, the CJK ideographs and their extensions.
bool is_single_char_word(std::int32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9D) ||
         (c >= 0x20000 && c <= 0x323AF) || (c >= 0x3005 && c <= 0x3007);
}

CharKind unicode_kind(std::int32_t c) {
  if (c == 0x2019) return CharKind::kApostrophe;  // the typographic apostrophe
  if (is_single_char_word(c)) return CharKind::kSingle;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return CharKind::kLetter;
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return CharKind::kWordChar;
    case UTF8PROC_CATEGORY_CF: return CharKind::kFormat;
    default: return CharKind::kOther;
  }
}

struct CharAt {
  CharKind kind;
  std::size_t size;  // bytes
};

CharAt char_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {kAsciiKinds[byte], 1};
  std::int32_t c = 0;
  const auto* start = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at);
  const utf8proc_ssize_t size =
      utf8proc_iterate(start, static_cast<utf8proc_ssize_t>(text.size() - at), &c);
  if (size <= 0) return {CharKind::kOther, 1};
  return {unicode_kind(c), static_cast<std::size_t>(size)};
}

bool is_in_word(CharKind kind) {
  return kind == CharKind::kLetter || kind == CharKind::kWordChar || kind == CharKind::kFormat;
}

constexpr auto kFoldOptions = static_cast<utf8proc_option_t>(
    UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_IGNORE);

// Normalised code points that stay in a word: letters, digits, marks and the
// apostrophe (the typographic one becomes "'").
bool keep_folded(std::int32_t& c) {
  if (c == 0x2019) c = '\'';
  if (c < 0x80) return kAsciiKinds[c] != CharKind::kOther;
  const CharKind kind = unicode_kind(c);
  return kind != CharKind::kOther && kind != CharKind::kFormat;
}

// NFKC with case folding of a non-ASCII word, into `out`.
void fold_unicode(std::string_view word, std::string& out) {
  thread_local std::vector<std::int32_t> points;
  const auto* input = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
  const auto length = static_cast<utf8proc_ssize_t>(word.size());
  if (points.size() < word.size() + 8) points.resize(word.size() * 2 + 8);
  utf8proc_ssize_t count = utf8proc_decompose(
      input, length, points.data(), static_cast<utf8proc_ssize_t>(points.size()), kFoldOptions);
  if (count > static_cast<utf8proc_ssize_t>(points.size())) {
    points.resize(static_cast<std::size_t>(count));
    count = utf8proc_decompose(input, length, points.data(), count, kFoldOptions);
  }
  out.clear();
  if (count <= 0) return;
  std::size_t kept = 0;
  for (utf8proc_ssize_t k = 0; k < count; ++k) {
    std::int32_t c = points[static_cast<std::size_t>(k)];
    if (keep_folded(c)) points[kept++] = c;
  }
  // Composes in place and writes UTF-8 over the code points.
  const utf8proc_ssize_t bytes =
      utf8proc_reencode(points.data(), static_cast<utf8proc_ssize_t>(kept), kFoldOptions);
  if (bytes > 0)
    out.assign(reinterpret_cast<const char*>(points.data()), static_cast<std::size_t>(bytes));
}

}  // namespace

bool WordCursor::fold(std::size_t begin, std::size_t end, bool ascii) {
  const std::string_view word = text_.substr(begin, end - begin);
  if (ascii) {
    folded_.resize(word.size());
    for (std::size_t k = 0; k < word.size(); ++k) {
      const char c = word[k];
      folded_[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    }
  } else {
    fold_unicode(word, folded_);
  }
  return !folded_.empty();
}

bool WordCursor::next(Word& word) {
  const std::size_t size = text_.size();
  const char* const text = text_.data();
  while (at_ < size) {
    // Fast path: a word of ASCII letters and digits ended by an ASCII separator
    // other than an apostrophe, or by the end of the text (most words), folded
    // while it is read.
    const std::size_t begin = at_;
    std::size_t end = begin;
    std::uint8_t lower;
    while (end < size && (lower = kAsciiLower[static_cast<unsigned char>(text[end])]) > kSpecial) {
      if (end - begin == folded_.size()) folded_.resize(2 * folded_.size() + 16);
      folded_[end - begin] = static_cast<char>(lower);
      ++end;
    }
    if (end == size || kAsciiLower[static_cast<unsigned char>(text[end])] == kSeparator) {
      at_ = end + (end < size ? 1 : 0);
      if (end == begin) continue;
      word = {std::string_view(folded_.data(), end - begin), begin, end};
      return true;
    }
    if (next_general(word)) return true;
  }
  return false;
}

bool WordCursor::next_general(Word& word) {
  const std::size_t size = text_.size();
  while (at_ < size) {
    CharAt first = char_at(text_, at_);
    const std::size_t begin = at_;
    if (first.kind == CharKind::kSingle) {
      at_ += first.size;
      if (!fold(begin, at_, false)) continue;
      word = {folded_, begin, at_};
      return true;
    }
    if (first.kind != CharKind::kLetter && first.kind != CharKind::kWordChar) {
      at_ += first.size;
      return false;  // back to the fast path
    }
    bool ascii = first.size == 1;
    bool after_letter = first.kind == CharKind::kLetter;
    std::size_t end = begin + first.size;
    while (end < size) {
      CharAt c = char_at(text_, end);
      if (is_in_word(c.kind)) {
        if (c.kind != CharKind::kFormat) after_letter = c.kind == CharKind::kLetter;
      } else if (c.kind == CharKind::kApostrophe && after_letter && end + c.size < size &&
                 char_at(text_, end + c.size).kind == CharKind::kLetter) {
        after_letter = false;
      } else {
        break;
      }
      ascii = ascii && c.size == 1;
      end += c.size;
    }
    at_ = end;
    if (!fold(begin, end, ascii)) return false;
    word = {folded_, begin, end};
    return true;
  }
  return false;
}

}  // namespace lorewood
