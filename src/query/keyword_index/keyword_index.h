// KeywordIndex: which documents may contain a search text, found from the
// tokens of their texts instead of by reading every text.
//
//   KeywordIndex words;
//   words.build(docs, texts_of, /*threads=*/2);   // every document at once
//   words.add(doc, texts_of);                      // a document came
//   words.remove(doc, texts_of);                   // one left
//   std::optional<std::vector<KeywordIndex::Doc>> may = words.candidates("deploy");
//
// A document is any number of texts (`texts_of` lists them); its tokens
// (tokens.h) are filed folded, each document under each of its tokens once.
// For a folded query, every run of word bytes (query_runs.h) must lie in some
// token of a text that contains the query, as a whole token, a prefix, a
// suffix or anywhere inside, so the documents filed under no such token of
// one run cannot contain the query. `candidates` returns the others: a
// superset of the documents that contain the query, which the caller checks
// by reading their texts. It returns nullopt when it cannot narrow the search
// cheaply (a query without word bytes, only short runs, or runs that common
// tokens satisfy): the caller then reads every document.
//
// Tokens in more than a sixteenth of the documents of a build (and in more
// than a few thousand) are filed without their list: they cannot narrow a
// search much, and they would hold most of the postings. Documents are numbered in order of filing;
// a removed one keeps its number, dead, until a quarter of the numbers are dead, when the index is
// built again from the live documents. Documents are handles the caller owns (the index entries);
// the index only stores and compares them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "query/keyword_index/posting_store.h"
#include "query/keyword_index/token_dictionary.h"

namespace lorewood {

struct NodeIndexEntry;

class KeywordIndex {
 public:
  using Doc = const NodeIndexEntry*;
  // Calls visit(text) for every text of a document.
  using TextsOf = std::function<void(Doc, const std::function<void(std::string_view)>&)>;

  // A token is filed without its list when a build finds it in more than a
  // sixteenth of the documents and in more than `min_unlisted_docs` of them.
  explicit KeywordIndex(std::size_t min_unlisted_docs = 4096)
      : min_unlisted_docs_(min_unlisted_docs) {}

  // Replaces the contents by `docs`, numbered in that order, reading their
  // texts on up to `threads` threads.
  void build(std::span<const Doc> docs, const TextsOf& texts_of, unsigned threads);
  // Files a document that is not filed yet.
  void add(Doc doc, const TextsOf& texts_of);
  // Forgets a document; nothing when it is not filed. May rebuild (above).
  void remove(Doc doc, const TextsOf& texts_of);

  // The documents that may contain `folded_query` (fold_ascii), in filing
  // order, or nullopt when every document must be read (see above).
  std::optional<std::vector<Doc>> candidates(std::string_view folded_query) const;

  std::size_t live_docs() const { return docs_.size() - removed_; }
  std::size_t token_count() const { return tokens_.size(); }
  // Heap bytes held (from capacities).
  std::size_t memory_bytes() const;

 private:
  // The tokens of one run, and the bytes of their lists; nullopt when a token
  // without a list is among them (the run cannot narrow the search).
  struct RunTokens {
    std::vector<std::uint32_t> tokens;
    std::size_t bytes = 0;
  };
  std::optional<RunTokens> run_tokens(const QueryRun& run) const;
  // The documents of the union of the tokens' lists, ascending.
  std::vector<std::uint32_t> docs_of(const RunTokens& run) const;
  void file_doc(std::uint32_t number, const TextsOf& texts_of);
  // Doc -> number table (open addressing on the handle).
  std::optional<std::uint32_t> number_of(Doc doc) const;
  void index_number(std::uint32_t number);
  void unindex_number(Doc doc);
  void rebuild_number_table();

  TokenDictionary tokens_;
  PostingStore postings_;
  std::vector<Doc> docs_;  // by number; null once removed
  std::uint32_t removed_ = 0;
  std::size_t min_unlisted_docs_;
  std::vector<std::uint32_t> number_slots_;  // number + 1, or 0; size a power of two
};

}  // namespace lorewood
