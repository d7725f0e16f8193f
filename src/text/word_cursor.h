// The words of a text, for retrieval: letters and digits of every script,
// normalised and case-folded.
//
//   WordCursor words("Ｆｉｌｅ names, Caroline's café");
//   Word word;
//   while (words.next(word)) ...   // "file" "names" "caroline's" "café"
//
// A word is a run of letters (with their combining marks) and digits of any
// script. An apostrophe between two letters belongs to the word ("don't",
// "Caroline's"; the typographic apostrophe counts and is written as "'").
// Ideographs and kana are one word each, since those scripts do not put spaces
// between words. Each word is normalised to NFKC and case-folded, so that
// "Ｆｉｌｅ", "FILE" and "ﬁle" all give "file"; characters that normalisation
// turns into something other than a letter or digit are dropped from the word.
// `begin` and `end` locate the word in the input, in bytes.
//
// Text that is not valid UTF-8 is read byte by byte: an invalid byte separates
// words. The cursor views the text, which must outlive it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lorewood {

struct Word {
  // Normalised and folded; valid until the next call of `next`.
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;
};

class WordCursor {
 public:
  explicit WordCursor(std::string_view text) : text_(text) {}

  // The next word; false at the end of the text.
  bool next(Word& word);

 private:
  // Reads one word (or skips one separator) character by character; false
  // when no word was read.
  bool next_general(Word& word);
  // Folds text_[begin, end) into folded_; false when nothing is left of it.
  bool fold(std::size_t begin, std::size_t end, bool ascii);

  std::string_view text_;
  std::size_t at_ = 0;
  std::string folded_;
};

}  // namespace lorewood
