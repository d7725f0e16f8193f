/*
 * Wraps the Snowball C library. create opens a UTF-8 stemmer by language name, or holds none for
 * kNoStemming. stem runs that stemmer and returns a view into the library's own buffer. The
 * deleter frees the stemmer when the Stemmer is destroyed.
 */
#include "text/stemmer.h"

#include <libstemmer.h>

#include <string>

namespace lorewood {

void Stemmer::Delete::operator()(sb_stemmer* stemmer) const { sb_stemmer_delete(stemmer); }

std::optional<Stemmer> Stemmer::create(std::string_view language) {
  if (language == kNoStemming) return Stemmer(nullptr);
  const std::string name(language);  // the library wants a terminated string
  sb_stemmer* stemmer = sb_stemmer_new(name.c_str(), "UTF_8");
  if (stemmer == nullptr) return std::nullopt;
  return Stemmer(stemmer);
}

std::string_view Stemmer::stem(std::string_view word) {
  if (!stemmer_) return word;
  const sb_symbol* stemmed =
      sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                      static_cast<int>(word.size()));
  // A null result leaves the word unstemmed instead of failing the caller.
  if (stemmed == nullptr) return word;
  return {reinterpret_cast<const char*>(stemmed),
          static_cast<std::size_t>(sb_stemmer_length(stemmer_.get()))};
}

bool is_known_language(std::string_view language) { return Stemmer::create(language).has_value(); }

}  // namespace lorewood
