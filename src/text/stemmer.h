// A Snowball stemmer for one language, from the Snowball C library.
//
//   std::optional<Stemmer> english = Stemmer::create("english");
//   english->stem("running");   // "run"
//
// The language is a Snowball algorithm name ("english", "french", "porter",
// ...) or its ISO 639 code ("en", "fr"); "none" keeps every word as it is.
// Input is a folded word (word_cursor.h). A stemmer keeps state between calls:
// use one per thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

struct sb_stemmer;

namespace lorewood {

inline constexpr std::string_view kNoStemming = "none";

class Stemmer {
 public:
  // nullopt when the language is neither "none" nor known to Snowball.
  static std::optional<Stemmer> create(std::string_view language);

  // The stem of `word`, valid until the next call (the word itself for "none"
  // and when the library fails, which it does only when out of memory).
  std::string_view stem(std::string_view word);

 private:
  struct Delete {
    void operator()(sb_stemmer* stemmer) const;
  };
  explicit Stemmer(sb_stemmer* stemmer) : stemmer_(stemmer) {}

  std::unique_ptr<sb_stemmer, Delete> stemmer_;  // null for "none"
};

// True when Stemmer::create accepts the language.
bool is_known_language(std::string_view language);

}  // namespace lorewood
