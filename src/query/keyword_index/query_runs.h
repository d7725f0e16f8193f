// The runs of word bytes of a search query, and what each says about the
// tokens of a text that contains the query.
//
//   query_runs("ap-gate")   // {"ap", ends a token}, {"gate", starts a token}
//   query_runs(" gate ")    // {"gate", a whole token}
//   query_runs("gate")      // {"gate", anywhere inside a token}
//
// Where a text contains the query, each run of the query lies inside one token
// of the text (tokens.h): a run followed by a separator in the query ends that
// token, a run preceded by one starts it, so an inner run is a whole token.
// A query without word bytes says nothing about tokens.
#pragma once

#include <string_view>
#include <vector>

namespace lorewood {

struct QueryRun {
  std::string_view text;
  bool starts_token = false;  // a separator precedes the run in the query
  bool ends_token = false;    // a separator follows it

  bool exact() const { return starts_token && ends_token; }
};

// The runs of `folded_query`, in order; they view the query.
std::vector<QueryRun> query_runs(std::string_view folded_query);

}  // namespace lorewood
