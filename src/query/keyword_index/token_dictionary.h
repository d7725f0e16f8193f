// TokenDictionary: the distinct folded tokens of the keyword index, numbered
// densely in the order they were first filed, with the lookups a query needs.
//
//   TokenDictionary tokens;
//   std::uint32_t deploy = tokens.insert("deploy");
//   tokens.find("deploy");                          // deploy
//   tokens.for_each_match({"plo", false, false}, [](std::uint32_t t) { ... });
//
// The texts lie back to back in one buffer, each followed by a NUL (never a
// word byte), so one scan of the buffer finds every token that holds a run of
// word bytes. A flat table of numbers, hashed with a per-process random seed,
// finds a whole token. Tokens are never removed (a token whose documents are
// all gone costs its text until the index is compacted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/folded_text.h"
#include "query/keyword_index/query_runs.h"

namespace lorewood {

class TokenDictionary {
 public:
  std::size_t size() const { return starts_.size(); }
  std::string_view text(std::uint32_t token) const {
    return std::string_view(bytes_).substr(starts_[token], end_of(token) - starts_[token]);
  }

  // The number of a token (already folded), or nullopt.
  std::optional<std::uint32_t> find(std::string_view token) const {
    return find(token, hash(token));
  }
  // The number of a token, filed first when new.
  std::uint32_t insert(std::string_view token) { return insert(token, hash(token)); }
  // The same, given hash(token).
  std::optional<std::uint32_t> find(std::string_view token, std::uint64_t hashed) const;
  std::uint32_t insert(std::string_view token, std::uint64_t hashed);

  // Calls visit(token) once for every token that the run can lie in: equal to
  // it, starting with it, ending with it or holding it, as the run's bounds
  // say (query_runs.h). An exact run is one lookup; the others scan the texts.
  template <typename Visit>
  void for_each_match(const QueryRun& run, Visit&& visit) const;

  // Gives back the room kept for growth.
  void shrink_to_fit() {
    bytes_.shrink_to_fit();
    starts_.shrink_to_fit();
  }

  // Heap bytes held (from capacities).
  std::size_t memory_bytes() const;

  // Hash of a token under this process's seed.
  static std::uint64_t hash(std::string_view token);

 private:
  std::size_t end_of(std::uint32_t token) const {
    return (token + 1 < starts_.size() ? starts_[token + 1] : bytes_.size()) - 1;
  }
  // The token holding byte `at` of the buffer.
  std::uint32_t token_at(std::size_t at) const;
  void grow_table();

  std::string bytes_;                  // every token, each followed by a NUL
  std::vector<std::uint32_t> starts_;  // where each token starts in bytes_
  std::vector<std::uint32_t> slots_;   // token + 1, or 0; size a power of two
};

template <typename Visit>
void TokenDictionary::for_each_match(const QueryRun& run, Visit&& visit) const {
  if (run.exact()) {
    if (std::optional<std::uint32_t> token = find(run.text)) visit(*token);
    return;
  }
  // Tokens and runs are folded already, so the folded scan is a plain one.
  const FoldedPattern pattern{std::string(run.text)};
  for (std::size_t at = pattern.find(bytes_, 0); at != std::string::npos;) {
    const std::uint32_t token = token_at(at);
    const std::string_view whole = text(token);
    if ((!run.starts_token || whole.starts_with(run.text)) &&
        (!run.ends_token || whole.ends_with(run.text)))
      visit(token);
    at = pattern.find(bytes_, end_of(token) + 1);
  }
}

}  // namespace lorewood
