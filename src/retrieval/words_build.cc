// WordsIndex::build: every node at once, on several threads.
//
// The documents are cut into contiguous ranges, one per thread. Each thread
// keeps its own vocabulary (a folded word is looked up once per thread, and
// stemmed only the first time) and its own posting lists, with the final
// document numbers. The merge then numbers the terms of all threads, and
// writes each term's list as the threads' pieces one after another: the ranges
// are in order, so only the first posting of each piece is re-encoded.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "platform/parallel.h"
#include "retrieval/length_code.h"
#include "retrieval/varint.h"
#include "retrieval/words_index.h"
#include "text/analyzer.h"

namespace lorewood {

namespace {

constexpr std::uint32_t kNoTerm = 0xFFFFFFFFu;
// Fewer documents per thread than this are not worth a thread.
constexpr std::size_t kDocsPerThread = 2048;

// A part's list of one term: bytes appended in place, room doubled when full.
class ListBytes {
 public:
  // Room for `size` more bytes at the end; `commit` says how many were used.
  std::uint8_t* room(std::size_t size) {
    if (capacity_ - size_ < size) grow(size);
    return bytes_.get() + size_;
  }
  void commit(std::size_t size) { size_ += size; }
  std::span<const std::uint8_t> bytes() const { return {bytes_.get(), size_}; }
  void release() { *this = ListBytes(); }

 private:
  void grow(std::size_t size) {
    const std::size_t capacity = std::max<std::size_t>({2 * capacity_, size_ + size, 16});
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};

// Folded words of at most 16 bytes and their term numbers, keyed inline so
// that a lookup reads one slot. Longer words are not cached.
class WordCache {
 public:
  static constexpr std::size_t kMaxBytes = 16;
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFEu;

  // The term of `word` (at most kMaxBytes; kNoTerm for a stop word), or
  // kAbsent; `slot` receives where to put it with `put`.
  std::uint32_t find(std::string_view word, std::size_t& slot) {
    if (slots_.empty()) slots_.resize(1 << 12);
    const Key key = key_of(word);
    const std::uint64_t h = hash(key);
    Slot& recent = recent_[h & (kRecentSlots - 1)];
    if (recent.length == word.size() && recent.key.a == key.a && recent.key.b == key.b)
      return recent.term;
    const std::size_t mask = slots_.size() - 1;
    for (slot = h & mask;; slot = (slot + 1) & mask) {
      const Slot& held = slots_[slot];
      if (held.length == 0) return kAbsent;
      if (held.key.a == key.a && held.key.b == key.b && held.length == word.size()) {
        recent = held;
        return held.term;
      }
    }
  }

  void put(std::string_view word, std::size_t slot, std::uint32_t term) {
    slots_[slot] = Slot{key_of(word), static_cast<std::uint32_t>(word.size()), term};
    if (++used_ * 2 > slots_.size()) grow();
  }

 private:
  struct Key {
    std::uint64_t a = 0, b = 0;
  };
  struct Slot {
    Key key;
    std::uint32_t length = 0;  // 0 marks an empty slot (words are never empty)
    std::uint32_t term = 0;
  };

  // Up to 8 bytes as a number, unused high bytes zero. Overlapping fixed-size
  // loads spare a call to copy a few bytes.
  static std::uint64_t load_up_to_8(const char* at, std::size_t size) {
    if (size >= 4) {
      std::uint32_t low = 0, high = 0;
      std::memcpy(&low, at, 4);
      std::memcpy(&high, at + size - 4, 4);
      return low | (std::uint64_t{high} << ((size - 4) * 8));
    }
    if (size == 0) return 0;
    const auto byte = [&](std::size_t k) {
      return std::uint64_t{static_cast<unsigned char>(at[k])} << (k * 8);
    };
    return byte(0) | byte(size / 2) | byte(size - 1);
  }
  static Key key_of(std::string_view word) {
    const std::size_t size = word.size();
    return Key{load_up_to_8(word.data(), std::min<std::size_t>(size, 8)),
               size > 8 ? load_up_to_8(word.data() + 8, size - 8) : 0};
  }
  // Every byte of the word reaches the low bits, which pick the slot.
  static std::uint64_t hash(const Key& key) {
    std::uint64_t h = key.a ^ std::rotl(key.b * 0xC2B2AE3D27D4EB4Full, 31);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& held : old) {
      if (held.length == 0) continue;
      std::size_t slot = hash(held.key) & mask;
      while (slots_[slot].length != 0) slot = (slot + 1) & mask;
      slots_[slot] = held;
    }
  }

  // A small direct-mapped copy of recently found slots: frequent words are
  // found there without touching the large table, which rarely stays cached.
  static constexpr std::size_t kRecentSlots = 16384;
  std::vector<Slot> recent_ = std::vector<Slot>(kRecentSlots);
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The counts of one document's terms per field: a small table that stays in
// the processor's cache, emptied after each document.
class DocCounts {
 public:
  void add(std::uint32_t term, WordField field) {
    if ((touched_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    // Fibonacci hashing: the high bits of the product are the well mixed ones.
    std::size_t slot = static_cast<std::size_t>((term * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    while (slots_[slot].term != kNoTerm && slots_[slot].term != term) slot = (slot + 1) & mask;
    if (slots_[slot].term == kNoTerm) {
      slots_[slot].term = term;
      touched_.push_back(static_cast<std::uint32_t>(slot));
    }
    ++slots_[slot].counts.count[field];
  }

  // Calls visit(term, counts) for every term, then empties the table.
  template <typename Visit>
  void drain(Visit&& visit) {
    for (std::uint32_t slot : touched_) {
      visit(slots_[slot].term, slots_[slot].counts);
      slots_[slot] = Slot{};
    }
    touched_.clear();
  }

 private:
  struct Slot {
    std::uint32_t term = kNoTerm;
    FieldCounts counts;
  };
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    std::vector<std::uint32_t> touched = std::move(touched_);
    slots_.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
    touched_.clear();
    for (std::uint32_t slot : touched) {
      const Slot& held = old[slot];
      for (std::size_t f = 0; f < kWordFieldCount; ++f)
        for (std::uint32_t k = 0; k < held.counts.count[f]; ++k)
          add(held.term, static_cast<WordField>(f));
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> touched_;  // filled slots, in order of first use
};

class PartBuilder {
 public:
  explicit PartBuilder(std::string_view language) : analyzer_(Analyzer::for_known(language)) {}

  // Indexes one node as document `doc` (above every document added before).
  void add(std::uint32_t doc, const NodeText& node, DocRecord& record, FieldLengths& codes,
           std::uint32_t& title) {
    std::array<std::uint32_t, kWordFieldCount> lengths{};
    for_each_field_text(node, [&](WordField field, std::string_view text) {
      WordCursor words(text);
      Word word;
      while (words.next(word)) {
        const std::uint32_t term = term_of_word(word.text);
        if (term == kNoTerm) continue;
        counts_.add(term, field);
        ++lengths[field];
      }
    });
    counts_.drain(
        [&](std::uint32_t term, const FieldCounts& counts) { write_posting(term, doc, counts); });
    for (std::size_t f = 0; f < kWordFieldCount; ++f) codes[f] = length_code(lengths[f]);
    title = title_key(node_title(node));
    if (node.suppressed) record.flags |= DocRecord::kSuppressed;
  }

  TermTable terms;
  std::vector<ListBytes> lists;
  std::vector<std::uint32_t> last_docs;
  std::vector<std::uint32_t> docs;

 private:
  std::uint32_t term_of_word(std::string_view word) {
    if (word.size() > WordCache::kMaxBytes) return term_of_long_word(word);
    std::size_t slot = 0;
    std::uint32_t term = cache_.find(word, slot);
    if (term != WordCache::kAbsent) return term;
    const std::string_view stem = analyzer_.term(word);
    term = stem.empty() ? kNoTerm : add_term(stem);
    cache_.put(word, slot, term);
    return term;
  }

  std::uint32_t term_of_long_word(std::string_view word) {
    const std::uint32_t number = long_words_.add(word);
    if (number == long_word_terms_.size()) {
      const std::string_view stem = analyzer_.term(word);
      long_word_terms_.push_back(stem.empty() ? kNoTerm : add_term(stem));
    }
    return long_word_terms_[number];
  }

  std::uint32_t add_term(std::string_view term) {
    const std::uint32_t number = terms.add(term);
    if (number == lists.size()) {
      lists.emplace_back();
      last_docs.push_back(kNoDoc);
      docs.push_back(0);
    }
    return number;
  }

  void write_posting(std::uint32_t term, std::uint32_t doc, const FieldCounts& counts) {
    ListBytes& list = lists[term];
    list.commit(encode_posting(list.room(kMaxPostingBytes), last_docs[term], doc, counts));
    last_docs[term] = doc;
    ++docs[term];
  }

  Analyzer analyzer_;
  WordCache cache_;
  TermTable long_words_;  // folded words too long for the cache
  std::vector<std::uint32_t> long_word_terms_;
  DocCounts counts_;
};

// Appends a part's list to `base`, its first posting re-encoded to follow
// `previous` (the last document written for the term, or kNoDoc).
void append_piece(std::vector<std::uint8_t>& base, std::span<const std::uint8_t> piece,
                  std::uint32_t previous) {
  const std::uint8_t* at = piece.data();
  const std::uint32_t header = get_varint(at);
  const std::uint32_t first = kNoDoc + (header >> 1);  // the piece starts after kNoDoc
  std::uint8_t buffer[kMaxVarintBytes];
  const std::size_t size = put_varint(buffer, ((first - previous) << 1) | (header & 1));
  base.insert(base.end(), buffer, buffer + size);
  base.insert(base.end(), at, piece.data() + piece.size());
}

PostingLists::Built merge_parts(std::vector<PartBuilder>& parts, TermTable& terms) {
  std::vector<std::vector<std::uint32_t>> global_of(parts.size());  // per part: local -> global
  std::size_t total_bytes = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const PartBuilder& part = parts[p];
    global_of[p].reserve(part.terms.size());
    for (std::uint32_t local = 0; local < part.terms.size(); ++local) {
      global_of[p].push_back(terms.add(part.terms.text(local)));
      total_bytes += part.lists[local].bytes().size();
    }
  }
  std::vector<std::vector<std::uint32_t>> local_of(parts.size());  // per part: global -> local
  for (std::size_t p = 0; p < parts.size(); ++p) {
    local_of[p].assign(terms.size(), kNoTerm);
    for (std::uint32_t local = 0; local < global_of[p].size(); ++local)
      local_of[p][global_of[p][local]] = local;
  }
  PostingLists::Built built;
  built.base.reserve(total_bytes);
  built.offsets.reserve(terms.size() + 1);
  built.docs.assign(terms.size(), 0);
  built.last_docs.assign(terms.size(), kNoDoc);
  for (std::uint32_t term = 0; term < terms.size(); ++term) {
    built.offsets.push_back(static_cast<std::uint32_t>(built.base.size()));
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const std::uint32_t local = local_of[p][term];
      if (local == kNoTerm) continue;
      PartBuilder& part = parts[p];
      append_piece(built.base, part.lists[local].bytes(), built.last_docs[term]);
      built.last_docs[term] = part.last_docs[local];
      built.docs[term] += part.docs[local];
      part.lists[local].release();
    }
  }
  built.offsets.push_back(static_cast<std::uint32_t>(built.base.size()));
  return built;
}

}  // namespace

void WordsIndex::build(std::span<const NodeText> nodes, unsigned threads,
                       std::vector<std::uint64_t>* text_hashes) {
  *this = WordsIndex(language_);
  const std::size_t count = nodes.size();
  docs_.resize(count);
  for (std::vector<std::uint8_t>& codes : length_codes_) codes.resize(count);
  title_keys_.resize(count);
  if (text_hashes) text_hashes->assign(count, 0);
  const std::size_t useful = std::max<std::size_t>(1, count / kDocsPerThread);
  const std::size_t part_count = std::clamp<std::size_t>(threads, 1, useful);
  std::vector<PartBuilder> parts;
  parts.reserve(part_count);
  for (std::size_t p = 0; p < part_count; ++p) parts.emplace_back(language_);
  platform::run_parts(part_count, [&](std::size_t p) {
    const std::size_t begin = count * p / part_count, end = count * (p + 1) / part_count;
    for (std::size_t doc = begin; doc < end; ++doc) {
      FieldLengths codes;
      parts[p].add(static_cast<std::uint32_t>(doc), nodes[doc], docs_[doc], codes,
                   title_keys_[doc]);
      set_lengths(static_cast<std::uint32_t>(doc), codes);
      if (text_hashes) (*text_hashes)[doc] = embedding_text_hash(nodes[doc]);
    }
  });
  lists_ = PostingLists(merge_parts(parts, terms_));
  for (std::size_t doc = 0; doc < count; ++doc) {
    DocRecord& record = docs_[doc];
    record.id_begin = static_cast<std::uint32_t>(id_bytes_.size());
    record.id_size = static_cast<std::uint32_t>(nodes[doc].id.size());
    id_bytes_.append(nodes[doc].id);
    record.node_type = types_.add(nodes[doc].metadata.node_type);
    count_lengths(lengths(static_cast<std::uint32_t>(doc)), +1);
  }
  doc_slots_.assign(doc_count(), IdOf{this}, [](std::uint32_t) { return true; });
}

}  // namespace lorewood
