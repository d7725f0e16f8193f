// Stop words: words too common to tell texts apart, left out of the index.
//
//   const StopWords& stop = stop_words_for("english");
//   stop.contains("the");   // true
//
// Only English has a list (short: articles, pronouns, auxiliaries, common
// prepositions and question words). Every other language, and "none", has an
// empty one. Words are compared in folded form (word_cursor.h).
#pragma once

#include <span>
#include <string_view>
#include <unordered_set>

namespace lorewood {

class StopWords {
 public:
  StopWords() = default;
  explicit StopWords(std::span<const char* const> words) : words_(words.begin(), words.end()) {}

  bool contains(std::string_view folded_word) const { return words_.contains(folded_word); }
  bool empty() const { return words_.empty(); }

 private:
  std::unordered_set<std::string_view> words_;
};

// The list of a language (by Snowball name or ISO 639 code); shared, never freed.
const StopWords& stop_words_for(std::string_view language);

}  // namespace lorewood
