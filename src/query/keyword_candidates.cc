#include "query/keyword_candidates.h"

namespace lorewood {

std::optional<std::vector<const NodeIndexEntry*>> keyword_candidates(const GraphIndex& index,
                                                                     const FoldedPattern& query) {
  if (query.text().size() < kLookedUpQueryBytes) return std::nullopt;
  std::optional<std::vector<const NodeIndexEntry*>> found =
      index.derived().keywords(index).candidates(query.text());
  // Scoring most entries from a list is no cheaper than scoring them all.
  if (found && found->size() * 2 > index.size()) return std::nullopt;
  return found;
}

}  // namespace lorewood
