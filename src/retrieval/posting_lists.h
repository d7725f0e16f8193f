// The posting lists of the words index: for every term, the documents that
// hold it, ascending, each with its count per field.
//
//   PostingLists lists;
//   lists.add_terms(2);
//   lists.append(0, /*doc=*/4, counts);        // docs of a term only grow
//   for (PostingReader r = lists.reader(0); r.next(posting);) ... posting.doc ...
//
// Encoding of one posting: a varint holding (gap << 1) | simple, where gap is
// the distance from the previous document of the list (the document number
// plus one for the first) and simple says "once, in the body, nowhere else";
// then, unless simple, one byte with a bit per field that holds the term and a
// varint count for each such field, in field order.
//
// Lists live in two byte arrays, both plain so that they can be written out
// as they are: `base` holds every list back to back as the last build or
// compaction left them; postings added since go to a per-term region of
// `tail`, which moves to the end of that array with twice the room when full.
// An addition thus costs the size of its postings (amortised), never the size
// of a list. Removed documents stay in the lists until `compact`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "retrieval/node_fields.h"
#include "retrieval/varint.h"

namespace lorewood {

inline constexpr std::uint32_t kNoDoc = 0xFFFFFFFFu;

struct FieldCounts {
  std::array<std::uint32_t, kWordFieldCount> count{};
  bool operator==(const FieldCounts&) const = default;
};

struct Posting {
  std::uint32_t doc = kNoDoc;
  FieldCounts counts;   // 0 for fields that do not hold the term
  bool simple = false;  // once, in the body only (the common case)
};

// Writes the posting of `doc` after `previous` (kNoDoc for the first) into
// `out`, which has room for kMaxPostingBytes; returns the size.
inline constexpr std::size_t kMaxPostingBytes = 1 + 5 + 5 * kWordFieldCount;
std::size_t encode_posting(std::uint8_t* out, std::uint32_t previous, std::uint32_t doc,
                           const FieldCounts& counts);

// Reads one list: its base part, then its tail part.
class PostingReader {
 public:
  PostingReader() = default;
  PostingReader(std::span<const std::uint8_t> base, std::span<const std::uint8_t> tail)
      : at_(base.data()), end_(base.data() + base.size()), tail_(tail) {}

  // Reads the rest of the list, the fast way: calls simple(doc) for a posting
  // of the most common kind (once, in the body only), body(doc, count) for one
  // in the body only, and full(doc, counts) for the others.
  template <typename Simple, typename Body, typename Full>
  void scan(Simple&& simple, Body&& body, Full&& full) {
    constexpr std::uint8_t kBodyOnly = 1u << kBodyField;
    for (;;) {
      while (at_ != end_) {
        const std::uint32_t header = get_varint(at_);
        doc_ += header >> 1;
        if (header & 1) {
          simple(doc_);
          continue;
        }
        const std::uint8_t fields = *at_++;
        if (fields == kBodyOnly) {
          body(doc_, get_varint(at_));
          continue;
        }
        FieldCounts counts;
        for (std::size_t f = 0; f < kWordFieldCount; ++f)
          if (fields & (1u << f)) counts.count[f] = get_varint(at_);
        full(doc_, counts);
      }
      if (tail_.empty()) return;
      at_ = tail_.data();
      end_ = tail_.data() + tail_.size();
      tail_ = {};
    }
  }

  // The next posting; false after the last.
  bool next(Posting& posting) {
    if (at_ == end_) {
      if (tail_.empty()) return false;
      at_ = tail_.data();
      end_ = tail_.data() + tail_.size();
      tail_ = {};
    }
    const std::uint32_t header = get_varint(at_);
    doc_ += header >> 1;
    posting.doc = doc_;
    posting.counts = FieldCounts{};
    posting.simple = header & 1;
    if (posting.simple) {
      posting.counts.count[kBodyField] = 1;
      return true;
    }
    const std::uint8_t fields = *at_++;
    for (std::size_t f = 0; f < kWordFieldCount; ++f)
      if (fields & (1u << f)) posting.counts.count[f] = get_varint(at_);
    return true;
  }

 private:
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::span<const std::uint8_t> tail_;
  std::uint32_t doc_ = kNoDoc;
};

class PostingLists {
 public:
  // The lists as a build made them: `base` holds term k's list at
  // [offsets[k], offsets[k + 1]); `docs` and `last_docs` per term.
  struct Built {
    std::vector<std::uint8_t> base;
    std::vector<std::uint32_t> offsets;  // terms + 1
    std::vector<std::uint32_t> docs;
    std::vector<std::uint32_t> last_docs;
  };
  PostingLists() { offsets_.push_back(0); }
  explicit PostingLists(Built built);

  std::size_t term_count() const { return docs_.size(); }
  // Adds `count` terms with empty lists.
  void add_terms(std::size_t count);
  // Appends the posting of `doc`, which must be above the term's last doc.
  void append(std::uint32_t term, std::uint32_t doc, const FieldCounts& counts);

  PostingReader reader(std::uint32_t term) const;
  // Documents in the term's list, removed ones included.
  std::uint32_t doc_count(std::uint32_t term) const { return docs_[term]; }

  // Rewrites every list into `base`: a document d becomes new_numbers[d], or
  // leaves the list when that is kNoDoc. The new numbers must keep the order.
  void compact(std::span<const std::uint32_t> new_numbers);

  // Bytes of postings added since the last build or compaction (moved ones
  // counted once) and bytes left behind by moves.
  std::size_t tail_bytes() const { return tail_.size(); }
  std::size_t base_bytes() const { return base_.size(); }
  std::size_t memory_bytes() const;

 private:
  struct Tail {
    std::uint32_t begin = 0, size = 0, capacity = 0;
  };
  std::span<const std::uint8_t> base_list(std::uint32_t term) const {
    return std::span(base_).subspan(offsets_[term], offsets_[term + 1] - offsets_[term]);
  }
  Tail& tail_for(std::uint32_t term);
  void make_room(Tail& tail, std::size_t extra);

  std::vector<std::uint8_t> base_;
  std::vector<std::uint32_t> offsets_;  // term_count() + 1
  std::vector<std::uint32_t> docs_;
  std::vector<std::uint32_t> last_docs_;
  std::vector<std::uint32_t> tail_index_;  // per term: index into tails_ plus one, 0 for none
  std::vector<Tail> tails_;
  std::vector<std::uint8_t> tail_;
};

}  // namespace lorewood
