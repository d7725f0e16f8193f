/*
 * Stores each term's postings as varint bytes in one shared base array, plus a growable per-term
 * region in a tail array. append encodes into a stack buffer against the term's last doc. It gets
 * or creates the term's Tail through tail_for, grows it with make_room and copies the bytes in.
 * reader joins a term's base slice and tail slice. compact reads every list through reader,
 * renumbers the docs and rewrites them into a fresh base, dropping all tails. A term must be added
 * by add_terms before append or reader use it.
 */
#include "retrieval/posting_lists.h"

#include <algorithm>
#include <cstring>

#include "retrieval/varint.h"

namespace lorewood {

namespace {

bool is_simple(const FieldCounts& counts) {
  for (std::size_t f = 0; f < kWordFieldCount; ++f)
    if (counts.count[f] != (f == kBodyField ? 1u : 0u)) return false;
  return true;
}

}  // namespace

std::size_t encode_posting(std::uint8_t* out, std::uint32_t previous, std::uint32_t doc,
                           const FieldCounts& counts) {
  // With previous kNoDoc, the unsigned subtraction wraps. Doc 4 gives gap 5, a simple header of
  // 11, and the reader, starting from kNoDoc, wraps back to 4.
  const std::uint32_t gap = doc - previous;  // previous kNoDoc gives doc + 1
  const bool simple = is_simple(counts);
  std::size_t size = put_varint(out, (gap << 1) | (simple ? 1u : 0u));
  if (simple) return size;
  // The field bitmask is written before the counts, and the counts follow in field order, matching
  // how PostingReader reads them.
  std::uint8_t& fields = out[size++];
  fields = 0;
  for (std::size_t f = 0; f < kWordFieldCount; ++f) {
    if (counts.count[f] == 0) continue;
    fields |= static_cast<std::uint8_t>(1u << f);
    size += put_varint(out + size, counts.count[f]);
  }
  return size;
}

PostingLists::PostingLists(Built built)
    : base_(std::move(built.base)),
      offsets_(std::move(built.offsets)),
      docs_(std::move(built.docs)),
      last_docs_(std::move(built.last_docs)),
      tail_index_(docs_.size(), 0) {}

void PostingLists::add_terms(std::size_t count) {
  // New terms repeat the last offset, so their base slice is empty.
  offsets_.resize(offsets_.size() + count, offsets_.back());
  docs_.resize(docs_.size() + count, 0);
  last_docs_.resize(last_docs_.size() + count, kNoDoc);
  tail_index_.resize(tail_index_.size() + count, 0);
}

PostingLists::Tail& PostingLists::tail_for(std::uint32_t term) {
  // Index 0 means no tail, so the slot stores the position in tails_ plus one.
  if (tail_index_[term] == 0) {
    // A new region starts at the end of tail_ with no room, so the first make_room grows it in
    // place.
    tails_.push_back(Tail{static_cast<std::uint32_t>(tail_.size()), 0, 0});
    tail_index_[term] = static_cast<std::uint32_t>(tails_.size());
  }
  return tails_[tail_index_[term] - 1];
}

void PostingLists::make_room(Tail& tail, std::size_t extra) {
  if (tail.size + extra <= tail.capacity) return;
  // The room at least doubles and is never below 16 bytes. A full 16-byte region that needs 3 more
  // bytes grows to 32.
  const std::size_t capacity = std::max<std::size_t>({2 * tail.capacity, tail.size + extra, 16});
  if (tail.begin + tail.capacity == tail_.size()) {
    tail_.resize(tail.begin + capacity);  // the last region grows where it is
  } else {
    // A region not at the end is copied to the end of tail_. Its old bytes stay behind and are
    // still counted by tail_bytes.
    const std::size_t begin = tail_.size();
    tail_.resize(begin + capacity);
    // The source is addressed by offset after the resize, so reallocation does not invalidate it.
    std::memmove(tail_.data() + begin, tail_.data() + tail.begin, tail.size);
    tail.begin = static_cast<std::uint32_t>(begin);
  }
  tail.capacity = static_cast<std::uint32_t>(capacity);
}

void PostingLists::append(std::uint32_t term, std::uint32_t doc, const FieldCounts& counts) {
  std::uint8_t buffer[kMaxPostingBytes];
  const std::size_t size = encode_posting(buffer, last_docs_[term], doc, counts);
  Tail& tail = tail_for(term);
  make_room(tail, size);
  std::memcpy(tail_.data() + tail.begin + tail.size, buffer, size);
  tail.size += static_cast<std::uint32_t>(size);
  // Recorded after encoding, so the next posting's gap is measured from this doc.
  last_docs_[term] = doc;
  ++docs_[term];
}

PostingReader PostingLists::reader(std::uint32_t term) const {
  std::span<const std::uint8_t> tail;
  if (const std::uint32_t index = tail_index_[term]; index != 0) {
    const Tail& t = tails_[index - 1];
    tail = std::span(tail_).subspan(t.begin, t.size);
  }
  return PostingReader(base_list(term), tail);
}

void PostingLists::compact(std::span<const std::uint32_t> new_numbers) {
  std::vector<std::uint8_t> base;
  base.reserve(base_.size() + tail_.size());
  std::vector<std::uint32_t> offsets;
  offsets.reserve(offsets_.size());
  offsets.push_back(0);
  std::uint8_t buffer[kMaxPostingBytes];
  for (std::uint32_t term = 0; term < term_count(); ++term) {
    std::uint32_t last = kNoDoc, docs = 0;
    Posting posting;
    for (PostingReader r = reader(term); r.next(posting);) {
      // new_numbers is indexed by old doc number and must cover every doc in any list.
      const std::uint32_t doc = new_numbers[posting.doc];
      if (doc == kNoDoc) continue;
      // Gaps are taken from the last kept doc, so dropped docs leave no hole in the encoding.
      const std::size_t size = encode_posting(buffer, last, doc, posting.counts);
      base.insert(base.end(), buffer, buffer + size);
      last = doc;
      ++docs;
    }
    offsets.push_back(static_cast<std::uint32_t>(base.size()));
    docs_[term] = docs;
    last_docs_[term] = last;
  }
  base.shrink_to_fit();
  base_ = std::move(base);
  offsets_ = std::move(offsets);
  // Every term's postings now live in base, so all tails and their index are cleared.
  std::fill(tail_index_.begin(), tail_index_.end(), 0);
  tails_.clear();
  tail_.clear();
  tail_.shrink_to_fit();
}

std::size_t PostingLists::memory_bytes() const {
  return base_.capacity() + tail_.capacity() +
         (offsets_.capacity() + docs_.capacity() + last_docs_.capacity() + tail_index_.capacity()) *
             sizeof(std::uint32_t) +
         tails_.capacity() * sizeof(Tail);
}

}  // namespace lorewood
