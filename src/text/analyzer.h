// The terms of a text, as the words index stores them and questions look them
// up: its words (word_cursor.h) without stop words (stop_words.h), stemmed
// (stemmer.h).
//
//   std::optional<Analyzer> analyzer = Analyzer::create("english");
//   analyzer->for_each_term("The runners were running",
//                           [](std::string_view term, const Word& word) { ... });
//   // "runner" (word "runners"), "run" (word "running")
//
// Words longer than kMaxTermBytes once folded (hashes, encoded blobs) give no
// term. An analyzer holds a stemmer: use one per thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/stemmer.h"
#include "text/stop_words.h"
#include "text/word_cursor.h"

namespace lorewood {

inline constexpr std::size_t kMaxTermBytes = 64;
inline constexpr std::string_view kDefaultLanguage = "english";

class Analyzer {
 public:
  // nullopt when the language is unknown (see is_known_language).
  static std::optional<Analyzer> create(std::string_view language);
  // The analyzer of a language already checked with is_known_language (one
  // that is not falls back to "none").
  static Analyzer for_known(std::string_view language);

  // The term of a folded word, valid until the next call; empty for a stop
  // word and for a word too long to index.
  std::string_view term(std::string_view folded_word) {
    if (folded_word.size() > kMaxTermBytes || stop_words_->contains(folded_word)) return {};
    return stemmer_.stem(folded_word);
  }

  // Calls emit(term, word) for every word of `text` that gives a term.
  template <typename Emit>
  void for_each_term(std::string_view text, Emit&& emit) {
    WordCursor words(text);
    Word word;
    while (words.next(word)) {
      const std::string_view t = term(word.text);
      if (!t.empty()) emit(t, word);
    }
  }

 private:
  Analyzer(Stemmer stemmer, const StopWords& stop_words)
      : stemmer_(std::move(stemmer)), stop_words_(&stop_words) {}

  Stemmer stemmer_;
  const StopWords* stop_words_;
};

}  // namespace lorewood
