/*
 * Builds a body snippet around the query's terms. Each body word is matched to a term through
 * TermMatcher, which caches the result per folded word. The window whose distinct terms carry the
 * most idf is chosen, and the snippet starts up to 40 characters before that window's first match.
 * It is cut at max_chars on a word boundary, its whitespace is collapsed, and an ellipsis marks
 * text dropped at either end. Matched terms are also recorded for the caller.
 */
#include "retrieval/snippet.h"

#include <algorithm>

#include "platform/unicode_text.h"

namespace lorewood {

namespace {

// Characters of context kept before the first match of the window.
constexpr std::size_t kLeadChars = 40;

// Byte range of a matched body word, and the index of its term in the matcher's terms.
struct Match {
  std::size_t begin, end;
  std::size_t term;
};

std::vector<Match> matches_in(std::string_view body, TermMatcher& matcher) {
  std::vector<Match> matches;
  WordCursor words(body);
  Word word;
  while (words.next(word)) {
    const int term = matcher.match(word.text);
    if (term >= 0) matches.push_back({word.begin, word.end, static_cast<std::size_t>(term)});
  }
  return matches;
}

// Byte offset `chars` characters back from `at` (not before 0).
std::size_t back_chars(std::string_view text, std::size_t at, std::size_t chars) {
  while (at > 0 && chars > 0) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    --chars;
  }
  return at;
}

// The first match of the best window, by the total idf of the distinct terms
// within `window_bytes` of it (ties: the earliest).
std::size_t best_anchor(const std::vector<Match>& matches, const std::vector<QueryTerm>& terms,
                        std::size_t window_bytes) {
  std::vector<std::size_t> held(terms.size(), 0);
  double weight = 0, best_weight = -1;
  std::size_t best = 0, end = 0;
  for (std::size_t first = 0; first < matches.size(); ++first) {
    // Sliding window: `end` only moves forward, and `held` counts occurrences per term so each
    // distinct term adds its weight once.
    while (end < matches.size() && matches[end].end <= matches[first].begin + window_bytes) {
      // The 1e-3 lets a term with idf 0 still raise the weight, so more distinct terms beat fewer.
      if (held[matches[end].term]++ == 0) weight += terms[matches[end].term].idf + 1e-3;
      ++end;
    }
    // Strict comparison keeps the earliest window on ties.
    if (weight > best_weight) {
      best_weight = weight;
      best = first;
    }
    if (--held[matches[first].term] == 0) weight -= terms[matches[first].term].idf + 1e-3;
  }
  return best;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

void append_collapsed(std::string& out, std::string_view text) {
  bool space = false;
  for (char c : text) {
    if (is_space(c)) {
      space = true;
      continue;
    }
    // A space is written only between two non-space characters, once and never first, so "a \n\n
    // b" becomes "a b".
    if (space && !out.empty() && out.back() != ' ') out.push_back(' ');
    space = false;
    out.push_back(c);
  }
}

}  // namespace

int TermMatcher::match(std::string_view folded_word) {
  // With no terms, every word is unmatched and nothing is cached.
  if (terms_.empty()) return -1;
  if (auto known = seen_.find(folded_word); known != seen_.end()) return known->second;
  int match = -1;
  const std::string_view term = analyzer_.term(folded_word);
  for (std::size_t k = 0; k < terms_.size() && !term.empty(); ++k) {
    if (terms_[k].term == term) {
      match = static_cast<int>(k);
      break;
    }
  }
  // Misses (-1) are cached too, so each distinct word is analysed once.
  seen_.emplace(std::string(folded_word), match);
  return match;
}

std::string best_passage(std::string_view body, TermMatcher& matcher, std::vector<bool>* found,
                         std::size_t max_chars) {
  const std::vector<QueryTerm>& terms = matcher.terms();
  const std::vector<Match> matches = matches_in(body, matcher);
  if (found != nullptr)
    for (const Match& match : matches) (*found)[match.term] = true;
  std::size_t start = 0;
  if (!matches.empty()) {
    const std::size_t window = prefix_bytes_for_scalars(body, max_chars);  // about, in bytes
    // The lead is taken off the window so the lead plus the window stays within about max_chars.
    const std::size_t anchor =
        matches[best_anchor(matches, terms, window - std::min(window, kLeadChars))].begin;
    start = back_chars(body, anchor, kLeadChars);
    // Start at a line or sentence start when one is near, else at a word.
    const std::size_t line = body.rfind('\n', anchor == 0 ? 0 : anchor - 1);
    // A newline inside the lead moves the start to the line after it; otherwise the start steps
    // forward to a word boundary, never past the anchor.
    if (line != std::string_view::npos && line + 1 >= start) {
      start = line + 1;
    } else if (start > 0) {
      while (start < anchor && !is_space(body[start - 1])) ++start;
    }
  }
  std::string_view rest = body.substr(start);
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1), ++start;
  std::size_t end = prefix_bytes_for_scalars(rest, max_chars);
  const bool cut = end < rest.size();
  if (cut) {
    std::size_t word_end = end;
    while (word_end > 0 && !is_space(rest[word_end])) --word_end;
    if (word_end > 0) end = word_end;  // a single word longer than the window is cut inside
  }
  std::string out;
  if (start > 0) out = "…";
  append_collapsed(out, rest.substr(0, end));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (cut) out += "…";
  return out;
}

}  // namespace lorewood
