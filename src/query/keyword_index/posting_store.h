// PostingStore: for every token, the ascending numbers of the documents that
// hold it.
//
//   PostingStore lists(base, offsets, unlisted);   // as a build wrote them
//   lists.append(token, doc);                // a later document (numbers only grow)
//   lists.for_each_doc(token, [](std::uint32_t doc) { ... });
//
// A list is a run of varints, each the gap to the previous number less one
// (the first is the number itself), so dense lists cost one byte a document.
// Lists sit back to back in `base` as a build wrote them; documents appended
// since go to a region of `tail` per token, which moves to the end of that
// array with twice the room when full. An append therefore costs its own
// bytes, amortised; the space left behind by moves is reclaimed only by a new
// build. A token can be left unlisted (too common to narrow a search): it has
// no list, appends to it are dropped, and readers must assume every document
// may hold it. Everything is a plain array, so the store copies as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "retrieval/varint.h"

namespace lorewood {

class PostingStore {
 public:
  static constexpr std::uint32_t kNoDoc = 0xFFFFFFFFu;

  PostingStore() = default;
  // The store of lists as a build wrote them: token k's list is
  // base[offsets[k] .. offsets[k + 1]); `unlisted` marks the tokens without one.
  PostingStore(std::vector<std::uint8_t> base, std::vector<std::uint32_t> offsets,
               const std::vector<bool>& unlisted);

  std::size_t token_count() const { return tail_index_.size(); }
  // Adds tokens with empty lists up to `count`.
  void ensure_tokens(std::size_t count);

  bool unlisted(std::uint32_t token) const { return tail_index_[token] == kUnlisted; }
  // Appends `doc`, which must be above every document of the token's list.
  void append(std::uint32_t token, std::uint32_t doc);

  // Bytes of the token's list: a bound on its length, for choosing lists.
  std::size_t list_bytes(std::uint32_t token) const;

  // Calls visit(doc) for every document of the token's list, ascending.
  template <typename Visit>
  void for_each_doc(std::uint32_t token, Visit&& visit) const;

  std::size_t memory_bytes() const;

 private:
  struct Tail {
    std::uint32_t begin = 0, size = 0, capacity = 0;
    std::uint32_t last = kNoDoc;  // the last document of the whole list
  };
  static constexpr std::uint32_t kNoTail = 0, kUnlisted = 0xFFFFFFFFu;

  std::span<const std::uint8_t> base_list(std::uint32_t token) const {
    const std::uint32_t begin = token < base_offsets_.size() - 1 ? base_offsets_[token] : 0;
    const std::uint32_t end = token < base_offsets_.size() - 1 ? base_offsets_[token + 1] : 0;
    return std::span(base_).subspan(begin, end - begin);
  }
  Tail& tail_of(std::uint32_t token);

  std::vector<std::uint8_t> base_;
  std::vector<std::uint32_t> base_offsets_{0};  // per token of the build, plus one
  // Per token: index into tails_ plus one, kNoTail, or kUnlisted.
  std::vector<std::uint32_t> tail_index_;
  std::vector<Tail> tails_;
  std::vector<std::uint8_t> tail_;
};

// The value stored for `doc` after `previous` (kNoDoc before the first).
inline std::uint32_t posting_gap(std::uint32_t previous, std::uint32_t doc) {
  return previous == PostingStore::kNoDoc ? doc : doc - previous - 1;
}

// Bytes of the varint of `value` (retrieval/varint.h).
inline std::size_t varint_size(std::uint32_t value) {
  return value < (1u << 7)    ? 1
         : value < (1u << 14) ? 2
         : value < (1u << 21) ? 3
         : value < (1u << 28) ? 4
                              : 5;
}

namespace detail {
template <typename Visit>
std::uint32_t decode_list(std::span<const std::uint8_t> bytes, std::uint32_t previous,
                          Visit& visit) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* end = at + bytes.size();
  while (at != end) {
    const std::uint32_t gap = get_varint(at);
    previous = previous == PostingStore::kNoDoc ? gap : previous + gap + 1;
    visit(previous);
  }
  return previous;
}
}  // namespace detail

template <typename Visit>
void PostingStore::for_each_doc(std::uint32_t token, Visit&& visit) const {
  if (unlisted(token)) return;
  const std::uint32_t last = detail::decode_list(base_list(token), kNoDoc, visit);
  if (const std::uint32_t tail = tail_index_[token]; tail != kNoTail) {
    const Tail& t = tails_[tail - 1];
    detail::decode_list(std::span(tail_).subspan(t.begin, t.size), last, visit);
  }
}

}  // namespace lorewood
