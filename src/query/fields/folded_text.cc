/*
 * Case-insensitive substring search in which only ASCII letters are folded. The pattern is stored
 * already folded, and each text byte is folded as it is compared. find checks the bounds, then on
 * x86-64 runs a 32-byte AVX2 block scan when the CPU has it, then a 16-byte SSE2 scan, then a
 * byte-by-byte scan. Each scan continues from the position the previous one left in `i`. The block
 * scans keep only positions whose first and last bytes match and verify those in full.
 */
#include "query/folded_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lorewood {

namespace {

// Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61). Every other byte is left alone, including bytes
// of 0x80 and above, so UTF-8 sequences are never altered.
constexpr unsigned char fold_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// For a pattern letter, b | 0x20 equals it only when b is that letter in either case. For any
// other pattern byte the mask is 0, so the comparison is exact.
constexpr unsigned char letter_mask(unsigned char folded) {
  return (folded >= 'a' && folded <= 'z') ? 0x20 : 0;
}

// Whether `needle` occurs at `at` once folded (the caller checked the bounds).
bool matches_folded(const char* at, std::string_view needle) {
  for (std::size_t j = 0; j < needle.size(); ++j)
    if (fold_byte(static_cast<unsigned char>(at[j])) != static_cast<unsigned char>(needle[j]))
      return false;
  return true;
}

}  // namespace

std::string fold_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(fold_byte(static_cast<unsigned char>(c)));
  return out;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_byte(static_cast<unsigned char>(a[i])) != fold_byte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

FoldedPattern::FoldedPattern(std::string folded) : folded_(std::move(folded)) {
  // For an empty pattern the masks keep their initial values. find returns `from` for it before
  // they are read.
  if (folded_.empty()) return;
  first_mask_ = letter_mask(static_cast<unsigned char>(folded_.front()));
  last_mask_ = letter_mask(static_cast<unsigned char>(folded_.back()));
}

// Needs a non-empty pattern (front()) and is reached only from find. A cheap first-byte test skips
// most positions before the full comparison.
std::size_t FoldedPattern::find_scalar(std::string_view text, std::size_t from) const {
  const std::size_t m = folded_.size();
  const unsigned char first = static_cast<unsigned char>(folded_.front());
  for (std::size_t i = from; i + m <= text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) | first_mask_) != first) continue;
    if (matches_folded(text.data() + i, folded_)) return i;
  }
  return std::string_view::npos;
}

namespace {

// Block scans: each tests 16 or 32 candidate positions at once. A position
// survives when both its first and its last byte match (folded by OR-ing the
// letter mask), and only survivors are compared in full. Each scan returns
// true with `i` at the first match, or false with `i` at the first position it
// did not test.
struct Needle {
  std::string_view text;
  unsigned char first_mask, last_mask;
};

// The first candidate of `bits` (positions from `block`) that matches in full.
bool verify_candidates(std::uint32_t bits, const char* block, std::string_view needle,
                       std::size_t& i) {
  // Bit k marks position i + k. countr_zero takes the lowest set bit and bits &= bits - 1 clears
  // it, so candidates are tried left to right and the first hit is the leftmost. For bits 0b1010
  // the offsets tried are 1, then 3. With no hit, `i` is left for the caller to advance.
  while (bits != 0) {
    const int offset = std::countr_zero(bits);
    if (matches_folded(block + offset, needle)) {
      i += static_cast<std::size_t>(offset);
      return true;
    }
    bits &= bits - 1;
  }
  return false;
}

#if defined(__x86_64__)
bool scan_sse2(std::string_view text, const Needle& n, std::size_t& i) {
  const std::size_t m = n.text.size();
  // The caller guarantees text.size() >= m. A 16-byte block at `i` is scanned only while every one
  // of its positions is a valid start. For size 40 and m 5, last_start is 35: blocks run at 0 and
  // 16, then stop at 32, leaving 32..35 to the next scan. The tail load then reads at most up to
  // byte i + m + 14, which is at most size - 1.
  const std::size_t last_start = text.size() - m;
  const __m128i first = _mm_set1_epi8(n.text.front());
  const __m128i last = _mm_set1_epi8(n.text.back());
  const __m128i first_mask = _mm_set1_epi8(static_cast<char>(n.first_mask));
  const __m128i last_mask = _mm_set1_epi8(static_cast<char>(n.last_mask));
  for (; i + 16 <= last_start + 1; i += 16) {
    const char* block = text.data() + i;
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    // Lane k holds the byte at i + k + m - 1, the last byte of the candidate starting at i + k.
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + m - 1));
    __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, first_mask), first),
                                 _mm_cmpeq_epi8(_mm_or_si128(tail, last_mask), last));
    // movemask gives one bit per byte lane, here 16, and 32 in the AVX2 scan.
    auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    if (bits != 0 && verify_candidates(bits, block, n.text, i)) return true;
  }
  return false;
}

// The target attribute compiles this function with AVX2 instructions. It is only called after
// has_avx2 confirms the CPU supports them.
__attribute__((target("avx2"))) bool scan_avx2(std::string_view text, const Needle& n,
                                               std::size_t& i) {
  const std::size_t m = n.text.size();
  const std::size_t last_start = text.size() - m;
  const __m256i first = _mm256_set1_epi8(n.text.front());
  const __m256i last = _mm256_set1_epi8(n.text.back());
  const __m256i first_mask = _mm256_set1_epi8(static_cast<char>(n.first_mask));
  const __m256i last_mask = _mm256_set1_epi8(static_cast<char>(n.last_mask));
  for (; i + 32 <= last_start + 1; i += 32) {
    const char* block = text.data() + i;
    __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + m - 1));
    __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(head, first_mask), first),
                                    _mm256_cmpeq_epi8(_mm256_or_si256(tail, last_mask), last));
    auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    if (bits != 0 && verify_candidates(bits, block, n.text, i)) return true;
  }
  return false;
}

bool has_avx2() {
  // The CPU check runs once, on the first call, and is then cached in the function-local static.
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

}  // namespace

std::size_t FoldedPattern::find(std::string_view text, std::size_t from) const {
  const std::size_t m = folded_.size();
  if (from > text.size() || text.size() - from < m) return std::string_view::npos;
  // An empty pattern is found at `from`, even when `from` equals text.size().
  if (m == 0) return from;
  std::size_t i = from;
#if defined(__x86_64__)
  const Needle needle{folded_, first_mask_, last_mask_};
  if (has_avx2() && scan_avx2(text, needle, i)) return i;
  if (scan_sse2(text, needle, i)) return i;  // what the wide scan left
#endif
  // Finishes the fewer than 16 positions the block scans leave, or the whole text on other
  // targets.
  return find_scalar(text, i);
}

}  // namespace lorewood
