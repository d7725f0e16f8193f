/*
 * Builds analyzers that pair a language's stemmer with its stop-word list.
 */
#include "text/analyzer.h"

namespace lorewood {

std::optional<Analyzer> Analyzer::create(std::string_view language) {
  std::optional<Stemmer> stemmer = Stemmer::create(language);
  if (!stemmer) return std::nullopt;
  return Analyzer(std::move(*stemmer), stop_words_for(language));
}

Analyzer Analyzer::for_known(std::string_view language) {
  if (std::optional<Analyzer> analyzer = create(language)) return std::move(*analyzer);
  // create never returns nullopt for kNoStemming, because Stemmer::create accepts it before asking
  // the library.
  return std::move(*create(kNoStemming));
}

}  // namespace lorewood
