#include "query/keyword_index/keyword_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <thread>

#include "platform/parallel.h"
#include "query/keyword_index/tokens.h"

namespace lorewood {

namespace {

// A token in more than this share of a build's documents is filed without
// its list (see the constructor).
constexpr std::size_t kListedShareDivisor = 16;
// A run shorter than this narrows only as a whole token: as a part of tokens
// it matches too many of them to be worth listing.
constexpr std::size_t kShortRun = 3;
// Once this few candidates are left, further runs are not intersected.
constexpr std::size_t kFewCandidates = 64;

// The distinct tokens of one document, folded, each with its hash. A
// document repeats its words, so collecting them first (in a small table that
// stays in cache) spares most probes of the large dictionary.
class DocTokens {
 public:
  void clear() {
    for (const Item& item : items_) table_[item.slot] = 0;
    items_.clear();
    bytes_.clear();
  }

  void add(std::string_view token) {
    const std::size_t begin = bytes_.size();
    bytes_.append(token);
    for (std::size_t k = begin; k < bytes_.size(); ++k)
      if (bytes_[k] >= 'A' && bytes_[k] <= 'Z') bytes_[k] = static_cast<char>(bytes_[k] | 0x20);
    const std::string_view folded = std::string_view(bytes_).substr(begin);
    const std::uint64_t hashed = TokenDictionary::hash(folded);
    if ((items_.size() + 1) * 2 > table_.size()) grow();
    const std::size_t mask = table_.size() - 1;
    std::size_t at = hashed & mask;
    for (; table_[at] != 0; at = (at + 1) & mask) {
      const Item& item = items_[table_[at] - 1];
      if (item.hash == hashed && text(item) == folded) {
        bytes_.resize(begin);  // seen already
        return;
      }
    }
    items_.push_back(Item{hashed, static_cast<std::uint32_t>(begin),
                          static_cast<std::uint32_t>(token.size()),
                          static_cast<std::uint32_t>(at)});
    table_[at] = static_cast<std::uint32_t>(items_.size());
  }

  // Calls visit(folded token, its hash) once per distinct token.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const Item& item : items_) visit(text(item), item.hash);
  }

 private:
  struct Item {
    std::uint64_t hash;
    std::uint32_t begin, size, slot;
  };
  std::string_view text(const Item& item) const {
    return std::string_view(bytes_).substr(item.begin, item.size);
  }
  void grow() {
    table_.assign(std::max<std::size_t>(256, table_.size() * 2), 0);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t k = 0; k < items_.size(); ++k) {
      std::size_t at = items_[k].hash & mask;
      while (table_[at] != 0) at = (at + 1) & mask;
      table_[at] = static_cast<std::uint32_t>(k + 1);
      items_[k].slot = static_cast<std::uint32_t>(at);
    }
  }

  std::string bytes_;
  std::vector<Item> items_;
  std::vector<std::uint32_t> table_;  // item + 1, or 0; size a power of two
};

// Numbers tokens in a dictionary, remembering the last token of each of a
// few thousand hash buckets: the common words, which every document repeats,
// then cost no probe of the large (and rarely cached) dictionary.
class TokenNumbers {
 public:
  explicit TokenNumbers(TokenDictionary& tokens) : tokens_(tokens), recent_(kRecent) {}

  std::uint32_t number(std::string_view token, std::uint64_t hashed) {
    Recent& recent = recent_[hashed & (kRecent - 1)];
    if (recent.hash == hashed && recent.size == token.size() &&
        std::memcmp(recent.text, token.data(), token.size()) == 0)
      return recent.number;
    const std::uint32_t number = tokens_.insert(token, hashed);
    if (token.size() <= sizeof(recent.text)) {
      recent.hash = hashed;
      recent.size = static_cast<std::uint32_t>(token.size());
      std::memcpy(recent.text, token.data(), token.size());
      recent.number = number;
    }
    return number;
  }

 private:
  static constexpr std::size_t kRecent = 8192;
  struct Recent {
    std::uint64_t hash = 0;
    std::uint32_t number = 0;
    std::uint32_t size = 0xFFFFFFFFu;  // matches no token
    char text[16];
  };

  TokenDictionary& tokens_;
  std::vector<Recent> recent_;
};

// Collects the distinct tokens of a document's texts into `out`.
void collect_tokens(KeywordIndex::Doc doc, const KeywordIndex::TextsOf& texts_of, DocTokens& out) {
  out.clear();
  texts_of(doc, [&](std::string_view text) {
    for_each_token(text, [&](std::string_view token) { out.add(token); });
  });
}

// The distinct tokens of each document of one part of a build, numbered in a
// dictionary of the part's own.
struct PartTokens {
  TokenDictionary tokens;
  std::vector<std::uint32_t> doc_ends;  // per document, the end of its tokens in `ids`
  std::vector<std::uint32_t> ids;
};

void tokenize_part(std::span<const KeywordIndex::Doc> docs, const KeywordIndex::TextsOf& texts_of,
                   PartTokens& out) {
  DocTokens tokens;
  TokenNumbers numbers(out.tokens);
  out.doc_ends.reserve(docs.size());
  for (KeywordIndex::Doc doc : docs) {
    collect_tokens(doc, texts_of, tokens);
    tokens.for_each([&](std::string_view token, std::uint64_t hashed) {
      out.ids.push_back(numbers.number(token, hashed));
    });
    out.doc_ends.push_back(static_cast<std::uint32_t>(out.ids.size()));
  }
}

std::uint64_t pointer_hash(const void* p) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

void KeywordIndex::build(std::span<const Doc> docs, const TextsOf& texts_of, unsigned threads) {
  const std::size_t parts =
      std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, docs.size() / 256));
  std::vector<PartTokens> part_tokens(parts);
  auto part_begin = [&](std::size_t part) { return docs.size() * part / parts; };
  platform::run_parts(parts, [&](std::size_t part) {
    tokenize_part(docs.subspan(part_begin(part), part_begin(part + 1) - part_begin(part)), texts_of,
                  part_tokens[part]);
  });

  // One dictionary; each part's numbers mapped into it.
  tokens_ = TokenDictionary();
  std::vector<std::vector<std::uint32_t>> global(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    const TokenDictionary& local = part_tokens[part].tokens;
    global[part].resize(local.size());
    for (std::uint32_t id = 0; id < local.size(); ++id)
      global[part][id] = tokens_.insert(local.text(id));
    part_tokens[part].tokens = TokenDictionary();
  }
  std::vector<std::uint32_t> doc_counts(tokens_.size(), 0);
  for (std::size_t part = 0; part < parts; ++part)
    for (std::uint32_t id : part_tokens[part].ids) ++doc_counts[global[part][id]];
  const std::size_t most = std::max(docs.size() / kListedShareDivisor, min_unlisted_docs_);
  std::vector<bool> unlisted(tokens_.size());
  for (std::size_t k = 0; k < tokens_.size(); ++k) unlisted[k] = doc_counts[k] > most;

  // Two passes in document order: the size of every list, then its bytes.
  std::vector<std::uint32_t> last(tokens_.size());
  auto each_posting = [&](auto&& visit) {
    std::fill(last.begin(), last.end(), PostingStore::kNoDoc);
    std::uint32_t doc = 0;
    for (std::size_t part = 0; part < parts; ++part) {
      const PartTokens& p = part_tokens[part];
      std::uint32_t begin = 0;
      for (std::uint32_t end : p.doc_ends) {
        for (std::uint32_t k = begin; k < end; ++k) {
          const std::uint32_t token = global[part][p.ids[k]];
          if (unlisted[token]) continue;
          visit(token, posting_gap(last[token], doc));
          last[token] = doc;
        }
        begin = end;
        ++doc;
      }
    }
  };
  std::vector<std::uint32_t> offsets(tokens_.size() + 1, 0);
  each_posting([&](std::uint32_t token, std::uint32_t gap) {
    offsets[token + 1] += static_cast<std::uint32_t>(varint_size(gap));
  });
  for (std::size_t k = 0; k < tokens_.size(); ++k) offsets[k + 1] += offsets[k];
  std::vector<std::uint8_t> bytes(offsets.back());
  std::vector<std::uint32_t> cursor(offsets.begin(), offsets.end() - 1);
  each_posting([&](std::uint32_t token, std::uint32_t gap) {
    cursor[token] += static_cast<std::uint32_t>(put_varint(bytes.data() + cursor[token], gap));
  });
  postings_ = PostingStore(std::move(bytes), std::move(offsets), unlisted);

  tokens_.shrink_to_fit();
  docs_.assign(docs.begin(), docs.end());
  removed_ = 0;
  rebuild_number_table();
}

void KeywordIndex::file_doc(std::uint32_t number, const TextsOf& texts_of) {
  DocTokens tokens;
  collect_tokens(docs_[number], texts_of, tokens);
  std::vector<std::uint32_t> ids;
  tokens.for_each([&](std::string_view token, std::uint64_t hashed) {
    ids.push_back(tokens_.insert(token, hashed));
  });
  postings_.ensure_tokens(tokens_.size());
  for (std::uint32_t token : ids) postings_.append(token, number);
}

void KeywordIndex::add(Doc doc, const TextsOf& texts_of) {
  const auto number = static_cast<std::uint32_t>(docs_.size());
  docs_.push_back(doc);
  index_number(number);
  file_doc(number, texts_of);
}

void KeywordIndex::remove(Doc doc, const TextsOf& texts_of) {
  const std::optional<std::uint32_t> number = number_of(doc);
  if (!number) return;
  unindex_number(doc);
  docs_[*number] = nullptr;
  ++removed_;
  if (removed_ * 4 <= docs_.size()) return;
  std::vector<Doc> live;
  live.reserve(docs_.size() - removed_);
  for (Doc d : docs_)
    if (d != nullptr) live.push_back(d);
  build(live, texts_of, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

std::optional<KeywordIndex::RunTokens> KeywordIndex::run_tokens(const QueryRun& run) const {
  RunTokens found;
  bool common = false;
  tokens_.for_each_match(run, [&](std::uint32_t token) {
    if (token >= postings_.token_count() || common) return;  // filed with no document yet
    if (postings_.unlisted(token)) {
      common = true;
      return;
    }
    found.tokens.push_back(token);
    found.bytes += postings_.list_bytes(token);
  });
  if (common) return std::nullopt;
  return found;
}

std::vector<std::uint32_t> KeywordIndex::docs_of(const RunTokens& run) const {
  std::vector<std::uint32_t> docs;
  if (run.tokens.size() == 1) {
    postings_.for_each_doc(run.tokens[0], [&](std::uint32_t doc) { docs.push_back(doc); });
    return docs;
  }
  std::vector<std::uint64_t> bits((docs_.size() + 63) / 64, 0);
  for (std::uint32_t token : run.tokens)
    postings_.for_each_doc(token, [&](std::uint32_t doc) { bits[doc / 64] |= 1ull << (doc % 64); });
  for (std::size_t word = 0; word < bits.size(); ++word)
    for (std::uint64_t w = bits[word]; w != 0; w &= w - 1)
      docs.push_back(static_cast<std::uint32_t>(word * 64 + std::countr_zero(w)));
  return docs;
}

std::optional<std::vector<KeywordIndex::Doc>> KeywordIndex::candidates(
    std::string_view folded_query) const {
  std::vector<RunTokens> narrowing;
  for (const QueryRun& run : query_runs(folded_query)) {
    if (!run.exact() && run.text.size() < kShortRun) continue;
    std::optional<RunTokens> found = run_tokens(run);
    if (!found) continue;
    if (found->tokens.empty()) return std::vector<Doc>{};  // no text can hold the query
    narrowing.push_back(std::move(*found));
  }
  if (narrowing.empty()) return std::nullopt;
  std::sort(narrowing.begin(), narrowing.end(),
            [](const RunTokens& a, const RunTokens& b) { return a.bytes < b.bytes; });
  std::vector<std::uint32_t> numbers = docs_of(narrowing[0]);
  for (std::size_t k = 1; k < narrowing.size() && numbers.size() > kFewCandidates; ++k) {
    std::vector<std::uint32_t> next = docs_of(narrowing[k]);
    std::vector<std::uint32_t> both;
    std::set_intersection(numbers.begin(), numbers.end(), next.begin(), next.end(),
                          std::back_inserter(both));
    numbers = std::move(both);
  }
  std::vector<Doc> docs;
  docs.reserve(numbers.size());
  for (std::uint32_t number : numbers)
    if (docs_[number] != nullptr) docs.push_back(docs_[number]);
  return docs;
}

std::optional<std::uint32_t> KeywordIndex::number_of(Doc doc) const {
  if (number_slots_.empty()) return std::nullopt;
  const std::size_t mask = number_slots_.size() - 1;
  for (std::size_t at = pointer_hash(doc) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = number_slots_[at];
    if (slot == 0) return std::nullopt;
    if (docs_[slot - 1] == doc) return slot - 1;
  }
}

void KeywordIndex::index_number(std::uint32_t number) {
  if ((live_docs() + 1) * 2 > number_slots_.size()) {
    rebuild_number_table();
    return;  // the new table holds every live number, this one included
  }
  const std::size_t mask = number_slots_.size() - 1;
  std::size_t at = pointer_hash(docs_[number]) & mask;
  while (number_slots_[at] != 0) at = (at + 1) & mask;
  number_slots_[at] = number + 1;
}

void KeywordIndex::unindex_number(Doc doc) {
  const std::size_t mask = number_slots_.size() - 1;
  std::size_t hole = pointer_hash(doc) & mask;
  while (docs_[number_slots_[hole] - 1] != doc) hole = (hole + 1) & mask;
  // Backward shift: move later members of the probe run into the hole when
  // their home slot does not lie between the hole and themselves.
  for (std::size_t at = (hole + 1) & mask; number_slots_[at] != 0; at = (at + 1) & mask) {
    const std::size_t home = pointer_hash(docs_[number_slots_[at] - 1]) & mask;
    const bool home_in_between =
        hole < at ? (home > hole && home <= at) : (home > hole || home <= at);
    if (home_in_between) continue;
    number_slots_[hole] = number_slots_[at];
    hole = at;
  }
  number_slots_[hole] = 0;
}

void KeywordIndex::rebuild_number_table() {
  std::size_t size = 16;
  while (size < (live_docs() + 1) * 2) size *= 2;
  number_slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::uint32_t number = 0; number < docs_.size(); ++number) {
    if (docs_[number] == nullptr) continue;
    std::size_t at = pointer_hash(docs_[number]) & mask;
    while (number_slots_[at] != 0) at = (at + 1) & mask;
    number_slots_[at] = number + 1;
  }
}

std::size_t KeywordIndex::memory_bytes() const {
  return tokens_.memory_bytes() + postings_.memory_bytes() + docs_.capacity() * sizeof(Doc) +
         number_slots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace lorewood
