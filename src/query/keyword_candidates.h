// The entries a search query may match, from the keyword index of the index
// (query/keyword_index/keyword_index.h), so that searches score only those.
//
//   FoldedPattern query(fold_ascii("deploy"));
//   if (auto entries = keyword_candidates(index, query)) ... score *entries only
//   else ... score every entry
//
// Every entry that has a field containing the query is among the candidates;
// others may be too, so each candidate is still scored in full. Queries of
// fewer than three bytes are not looked up (they would match most tokens),
// nor is the empty query.
#pragma once

#include <optional>
#include <vector>

#include "index/graph_index.h"
#include "query/folded_text.h"

namespace lorewood {

// Shorter queries are answered by scoring every entry.
inline constexpr std::size_t kLookedUpQueryBytes = 3;

// The candidates, or nullopt when every entry must be scored (a short query,
// one the index cannot narrow, or one that most entries may match).
std::optional<std::vector<const NodeIndexEntry*>> keyword_candidates(const GraphIndex& index,
                                                                     const FoldedPattern& query);

}  // namespace lorewood
