/*
 * Holds one document per added node, with its id bytes, encoded field lengths, title key and
 * per-term postings, all kept by document number. add analyses a node into per-term field counts,
 * then appends a document through new_doc and one posting per term. remove only flags the document
 * and subtracts its lengths, leaving its postings in place. After either, wants_compaction may
 * trigger compact, which drops removed documents from every array and the posting lists and
 * renumbers the rest in their old order.
 */
#include "retrieval/words_index.h"

#include <unordered_map>

#include "retrieval/length_code.h"
#include "text/analyzer.h"

namespace lorewood {

namespace {

// Below this many removed documents the lists are never rewritten: small
// indexes would otherwise compact on nearly every change.
constexpr std::uint32_t kMinRemovedForCompaction = 64;
// Tail bytes (postings added since the last rewrite) allowed before a rewrite,
// beyond half the size of the base.
constexpr std::size_t kTailAllowance = std::size_t{1} << 20;

}  // namespace

// Words are joined by exactly one space whatever separated them in the text, and the hash is cut
// to its low 32 bits.
std::uint32_t title_key(std::string_view text) {
  TextHasher hasher;
  WordCursor words(text);
  Word word;
  bool first = true;
  while (words.next(word)) {
    if (!first) hasher.add(" ");
    hasher.add(word.text);
    first = false;
  }
  return static_cast<std::uint32_t>(hasher.finish());
}

WordsIndex::WordsIndex(std::string language) : language_(std::move(language)) {}

double WordsIndex::average_length(WordField field) const {
  const std::uint32_t live = live_doc_count();
  return live == 0 ? 0.0 : static_cast<double>(total_lengths_[field]) / live;
}

FieldLengths WordsIndex::lengths(std::uint32_t number) const {
  FieldLengths lengths;
  for (std::size_t f = 0; f < kWordFieldCount; ++f) lengths[f] = length_codes_[f][number];
  return lengths;
}

void WordsIndex::set_lengths(std::uint32_t doc, const FieldLengths& lengths) {
  for (std::size_t f = 0; f < kWordFieldCount; ++f) length_codes_[f][doc] = lengths[f];
}

// Totals sum the decoded length of each one-byte code, so removing a document subtracts exactly
// what adding it added, even when the code rounded the real count.
void WordsIndex::count_lengths(const FieldLengths& lengths, int sign) {
  for (std::size_t f = 0; f < kWordFieldCount; ++f) {
    const std::uint64_t length = code_length(lengths[f]);
    total_lengths_[f] = sign > 0 ? total_lengths_[f] + length : total_lengths_[f] - length;
  }
}

std::uint32_t WordsIndex::new_doc(const NodeText& node,
                                  const std::array<std::uint32_t, kWordFieldCount>& lengths) {
  DocRecord record;
  record.id_begin = static_cast<std::uint32_t>(id_bytes_.size());
  record.id_size = static_cast<std::uint32_t>(node.id.size());
  id_bytes_.append(node.id);
  record.node_type = types_.add(node.metadata.node_type);
  if (node.suppressed) record.flags |= DocRecord::kSuppressed;
  docs_.push_back(record);
  FieldLengths codes;
  for (std::size_t f = 0; f < kWordFieldCount; ++f) {
    codes[f] = length_code(lengths[f]);
    length_codes_[f].push_back(codes[f]);
  }
  title_keys_.push_back(title_key(node_title(node)));
  count_lengths(codes, +1);
  const auto doc = static_cast<std::uint32_t>(docs_.size() - 1);
  // The id must already be in id_bytes_ and the record in docs_, since doc_slots_ reads ids
  // through IdOf when it places the number.
  doc_slots_.insert(doc, IdOf{this});
  return doc;
}

void WordsIndex::add(const NodeText& node) {
  // A replaced node gets a new, higher number, and its old postings stay under the removed number
  // until compaction.
  if (doc_of(node.id)) remove(node.id);
  Analyzer analyzer = Analyzer::for_known(language_);
  std::unordered_map<std::string, FieldCounts> counts;
  std::array<std::uint32_t, kWordFieldCount> lengths{};
  for_each_field_text(node, [&](WordField field, std::string_view text) {
    analyzer.for_each_term(text, [&](std::string_view term, const Word&) {
      ++counts[std::string(term)].count[field];
      ++lengths[field];
    });
  });
  const std::uint32_t doc = new_doc(node, lengths);
  for (const auto& [term, field_counts] : counts) {
    const std::uint32_t number = terms_.add(term);
    // The lists grow to cover a new term number: with 10 lists and number 10, one list is added.
    if (number >= lists_.term_count()) lists_.add_terms(number + 1 - lists_.term_count());
    lists_.append(number, doc, field_counts);
  }
  if (wants_compaction()) compact();
}

void WordsIndex::remove(std::string_view id) {
  const std::optional<std::uint32_t> doc = doc_of(id);
  if (!doc) return;
  DocRecord& record = docs_[*doc];
  doc_slots_.erase(id, IdOf{this});
  record.flags |= DocRecord::kRemoved;
  count_lengths(this->lengths(*doc), -1);
  ++removed_docs_;
  if (wants_compaction()) compact();
}

bool WordsIndex::wants_compaction() const {
  // Removals trigger a rewrite only at 64 or more and at least a quarter of all documents, e.g. 64
  // of 256. Otherwise the appended tail must pass half the base plus 1 MiB, so a 4 MiB base allows
  // 3 MiB.
  if (removed_docs_ >= kMinRemovedForCompaction && removed_docs_ * 4 >= doc_count()) return true;
  return lists_.tail_bytes() > lists_.base_bytes() / 2 + kTailAllowance;
}

void WordsIndex::compact() {
  // Maps each old number to its new one, kNoDoc for removed ones: with documents 0, 1, 2 and 1
  // removed, {0, kNoDoc, 1}.
  std::vector<std::uint32_t> new_numbers(docs_.size(), kNoDoc);
  std::vector<DocRecord> docs;
  std::array<std::vector<std::uint8_t>, kWordFieldCount> length_codes;
  std::vector<std::uint32_t> title_keys;
  docs.reserve(live_doc_count());
  for (std::vector<std::uint8_t>& codes : length_codes) codes.reserve(live_doc_count());
  title_keys.reserve(live_doc_count());
  std::string id_bytes;
  for (std::uint32_t doc = 0; doc < docs_.size(); ++doc) {
    if (docs_[doc].removed()) continue;
    new_numbers[doc] = static_cast<std::uint32_t>(docs.size());
    DocRecord record = docs_[doc];
    // id_of still reads the old id_bytes_ here, so the new bytes go into a separate string that is
    // swapped in after the loop.
    const std::string_view id = id_of(doc);
    record.id_begin = static_cast<std::uint32_t>(id_bytes.size());
    id_bytes.append(id);
    docs.push_back(record);
    for (std::size_t f = 0; f < kWordFieldCount; ++f)
      length_codes[f].push_back(length_codes_[f][doc]);
    title_keys.push_back(title_keys_[doc]);
  }
  lists_.compact(new_numbers);
  docs_ = std::move(docs);
  length_codes_ = std::move(length_codes);
  title_keys_ = std::move(title_keys);
  id_bytes_ = std::move(id_bytes);
  removed_docs_ = 0;
  // Every number may have changed, so slots are rebuilt for all documents, each of which is live
  // now.
  doc_slots_.assign(doc_count(), IdOf{this}, [](std::uint32_t) { return true; });
}

std::size_t WordsIndex::memory_bytes() const {
  return terms_.memory_bytes() + lists_.memory_bytes() + types_.memory_bytes() +
         docs_.capacity() * sizeof(DocRecord) + length_codes_.size() * docs_.capacity() +
         title_keys_.capacity() * sizeof(std::uint32_t) + id_bytes_.capacity() +
         doc_slots_.memory_bytes() + language_.capacity();
}

}  // namespace lorewood
