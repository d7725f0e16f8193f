#include "text/stop_words.h"

#include <array>

namespace lorewood {

namespace {

// Function words of English questions and notes. Kept short on purpose: a word
// that may carry meaning in a note ("first", "new", "use") stays searchable.
constexpr std::array kEnglish = {
    "a",     "about", "after",  "again", "all",    "also",   "am",     "an",      "and",    "any",
    "are",   "as",    "at",     "be",    "been",   "being",  "both",   "but",     "by",     "can",
    "could", "did",   "do",     "does",  "doing",  "during", "each",   "for",     "from",   "had",
    "has",   "have",  "having", "he",    "her",    "here",   "hers",   "him",     "his",    "how",
    "i",     "if",    "in",     "into",  "is",     "it",     "it's",   "its",     "just",   "me",
    "my",    "of",    "on",     "or",    "our",    "ours",   "she",    "so",      "some",   "such",
    "than",  "that",  "the",    "their", "theirs", "them",   "then",   "there",   "these",  "they",
    "this",  "those", "to",     "too",   "us",     "very",   "was",    "we",      "were",   "what",
    "when",  "where", "which",  "while", "who",    "whom",   "why",    "will",    "with",   "would",
    "you",   "your",  "yours",  "i'm",   "i've",   "you're", "that's", "there's", "what's",
};

}  // namespace

const StopWords& stop_words_for(std::string_view language) {
  static const StopWords none;
  static const StopWords english{kEnglish};
  if (language == "english" || language == "en" || language == "porter") return english;
  return none;
}

}  // namespace lorewood
