// The words index: which nodes hold which terms, in which fields, how often.
//
//   WordsIndex words("english");
//   words.build(nodes, /*threads=*/2);      // all nodes at once, after a scan
//   words.add(node);                        // a node entered the index
//   words.remove("alpha");                  // it left
//   std::optional<std::uint32_t> term = words.term_number("deploy");
//   for (PostingReader r = words.postings(*term); r.next(p);) ... words.doc(p.doc) ...
//
// Every node is a document with a number; numbers only grow: an added node
// gets a new one, a removed node's number is marked removed and stays in the
// posting lists until enough of them are (a quarter of all documents), when
// the lists are rewritten without them and the documents renumbered in order.
// So an addition or a removal costs in proportion to the node (plus that
// rewrite, shared out over the changes that caused it).
//
// Terms come from the analyzer of the index's language (text/analyzer.h) over
// the fields of node_fields.h. Each document keeps its id, node type number,
// field lengths (length_code.h), a key of its title (title_key) and flags.
// Everything is held in plain arrays: the index can be copied as a value and
// written out as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/doc_slots.h"
#include "retrieval/node_fields.h"
#include "retrieval/posting_lists.h"
#include "retrieval/term_table.h"

namespace lorewood {

struct DocRecord {
  std::uint32_t id_begin = 0;  // the id in the index's id bytes
  std::uint32_t id_size = 0;
  std::uint32_t node_type = 0;  // number in the type table
  std::uint8_t flags = 0;

  static constexpr std::uint8_t kRemoved = 1;
  static constexpr std::uint8_t kSuppressed = 2;
  bool removed() const { return flags & kRemoved; }
  bool suppressed() const { return flags & kSuppressed; }
};

using FieldLengths = std::array<std::uint8_t, kWordFieldCount>;

// A key of a title or question: a hash of its words (word_cursor.h) joined
// by single spaces, stop words kept and nothing stemmed. Texts that differ only
// in case, width, punctuation or spacing have the same key.
std::uint32_t title_key(std::string_view text);

class WordsIndex {
 public:
  explicit WordsIndex(std::string language = "english");

  const std::string& language() const { return language_; }

  // Replaces the contents by `nodes`, numbered in that order, using up to
  // `threads` threads. When `text_hashes` is given, it receives the
  // embedding_text_hash of every node, by number.
  void build(std::span<const NodeText> nodes, unsigned threads,
             std::vector<std::uint64_t>* text_hashes = nullptr);
  // Adds a node (replacing a node with the same id, if any).
  void add(const NodeText& node);
  // Removes the node with that id; nothing when there is none.
  void remove(std::string_view id);
  // Rewrites the posting lists without removed documents (see above).
  void compact();

  // Documents.
  std::uint32_t doc_count() const { return static_cast<std::uint32_t>(docs_.size()); }
  std::uint32_t live_doc_count() const { return doc_count() - removed_docs_; }
  const DocRecord& doc(std::uint32_t number) const { return docs_[number]; }
  // The length_code of a field, by document, and the key of each document's
  // title. Kept apart from the records, one array per field: ranking reads a
  // length for every posting (most often the body's), and looking for a
  // title scans every key.
  const std::vector<std::uint8_t>& length_codes(WordField field) const {
    return length_codes_[field];
  }
  FieldLengths lengths(std::uint32_t number) const;
  const std::vector<std::uint32_t>& title_keys() const { return title_keys_; }
  std::string_view id_of(std::uint32_t number) const {
    const DocRecord& d = docs_[number];
    return std::string_view(id_bytes_).substr(d.id_begin, d.id_size);
  }
  std::optional<std::uint32_t> doc_of(std::string_view id) const {
    return doc_slots_.find(id, IdOf{this});
  }
  // Mean length of a field over the live documents (0 when there are none).
  double average_length(WordField field) const;
  std::optional<std::uint32_t> type_number(std::string_view node_type) const {
    return types_.find(node_type);
  }

  // Terms.
  std::optional<std::uint32_t> term_number(std::string_view term) const {
    return terms_.find(term);
  }
  std::string_view term_text(std::uint32_t term) const { return terms_.text(term); }
  std::size_t term_count() const { return terms_.size(); }
  // Documents whose list holds the term (removed ones included until compaction).
  std::uint32_t term_doc_count(std::uint32_t term) const { return lists_.doc_count(term); }
  PostingReader postings(std::uint32_t term) const { return lists_.reader(term); }

  // Heap bytes held (an estimate from capacities).
  std::size_t memory_bytes() const;

 private:
  struct IdOf {
    const WordsIndex* index;
    std::string_view operator()(std::uint32_t doc) const { return index->id_of(doc); }
  };
  // Appends the record of a new document (its counts are the caller's).
  std::uint32_t new_doc(const NodeText& node,
                        const std::array<std::uint32_t, kWordFieldCount>& lengths);
  void count_lengths(const FieldLengths& lengths, int sign);
  void set_lengths(std::uint32_t doc, const FieldLengths& lengths);
  bool wants_compaction() const;

  std::string language_;
  TermTable terms_;
  PostingLists lists_;
  TermTable types_;
  std::vector<DocRecord> docs_;
  std::array<std::vector<std::uint8_t>, kWordFieldCount> length_codes_;  // by document
  std::vector<std::uint32_t> title_keys_;                                // by document
  std::string id_bytes_;
  DocSlots doc_slots_;
  std::uint32_t removed_docs_ = 0;
  // Sum over live documents of each field's decoded length.
  std::array<std::uint64_t, kWordFieldCount> total_lengths_{};
};

}  // namespace lorewood
