/*
 * Keeps each token's list as a fixed span of base_ from the build, followed by a growable region
 * in tail_ that is created on the token's first append. tail_index_ links each token to its region
 * or marks it unlisted, and each region's last document lets new gaps continue the encoding.
 */
#include "query/keyword_index/posting_store.h"

#include <algorithm>

namespace lorewood {

PostingStore::PostingStore(std::vector<std::uint8_t> base, std::vector<std::uint32_t> offsets,
                           const std::vector<bool>& unlisted)
    : base_(std::move(base)), base_offsets_(std::move(offsets)) {
  // Every token of the build starts with no tail; the unlisted marker makes append drop documents
  // and for_each_doc visit none.
  tail_index_.resize(unlisted.size());
  for (std::size_t k = 0; k < unlisted.size(); ++k)
    tail_index_[k] = unlisted[k] ? kUnlisted : kNoTail;
}

void PostingStore::ensure_tokens(std::size_t count) {
  if (count > tail_index_.size()) tail_index_.resize(count, kNoTail);
}

std::size_t PostingStore::list_bytes(std::uint32_t token) const {
  std::size_t bytes = base_list(token).size();
  if (const std::uint32_t tail = tail_index_[token]; tail != kNoTail && tail != kUnlisted)
    bytes += tails_[tail - 1].size;
  return bytes;
}

PostingStore::Tail& PostingStore::tail_of(std::uint32_t token) {
  std::uint32_t& index = tail_index_[token];
  if (index == kNoTail) {
    // Appends continue the gaps from the last document of the built list.
    Tail tail;
    auto keep_last = [&tail](std::uint32_t doc) { tail.last = doc; };
    // Finding the last built document decodes the whole built list, but only once per token, on
    // its first append.
    detail::decode_list(base_list(token), kNoDoc, keep_last);
    tails_.push_back(tail);
    index = static_cast<std::uint32_t>(tails_.size());
  }
  return tails_[index - 1];
}

void PostingStore::append(std::uint32_t token, std::uint32_t doc) {
  if (unlisted(token)) return;
  Tail& tail = tail_of(token);
  std::uint8_t encoded[5];
  // Gaps are stored less one after the first, so documents 3, 4, 9 are stored as 3, 0, 4; an empty
  // list has kNoDoc as last, so its first gap is the document itself.
  const std::uint32_t gap = posting_gap(tail.last, doc);
  const std::size_t size = put_varint(encoded, gap);
  if (tail.size + size > tail.capacity) {
    // Move the region to the end with twice the room (old bytes stay behind).
    const std::uint32_t capacity =
        std::max<std::uint32_t>(8, 2 * std::max<std::uint32_t>(tail.capacity, tail.size + 5));
    const auto begin = static_cast<std::uint32_t>(tail_.size());
    tail_.resize(tail_.size() + capacity);
    std::copy_n(tail_.begin() + tail.begin, tail.size, tail_.begin() + begin);
    tail.begin = begin;
    tail.capacity = capacity;
  }
  std::copy_n(encoded, size, tail_.begin() + tail.begin + tail.size);
  tail.size += static_cast<std::uint32_t>(size);
  tail.last = doc;
}

std::size_t PostingStore::memory_bytes() const {
  return base_.capacity() + base_offsets_.capacity() * 4 + tail_index_.capacity() * 4 +
         tails_.capacity() * sizeof(Tail) + tail_.capacity();
}

}  // namespace lorewood
