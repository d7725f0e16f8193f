/*
 * Splits a folded query into its word runs and marks whether any bytes come before or after each
 * run.
 */
#include "query/keyword_index/query_runs.h"

#include "query/keyword_index/tokens.h"

namespace lorewood {

std::vector<QueryRun> query_runs(std::string_view folded_query) {
  std::vector<QueryRun> runs;
  for_each_token(folded_query, [&](std::string_view run) {
    // The run views the query, so its offset in the query comes from the pointer difference.
    const std::size_t begin = static_cast<std::size_t>(run.data() - folded_query.data());
    runs.push_back(QueryRun{run, begin > 0, begin + run.size() < folded_query.size()});
  });
  return runs;
}

}  // namespace lorewood
