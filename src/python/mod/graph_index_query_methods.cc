// GraphIndex methods that find things: keyword search, the change feed and
// hybrid search. Each takes a shared borrow and returns a new list of new
// dicts, keys in a fixed order.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "query/change_feed.h"
#include "query/hybrid_search.h"
#include "query/keyword_search.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// The empty text means "no query"; any other text is passed as it is.
std::optional<std::string> query_or_absent(std::string& text) {
  // The empty query means "no text filter". Any other text is moved out of the caller's string,
  // which must not be read afterwards. Both lambdas below call this once and then leave `query`
  // alone.
  if (text.empty()) return std::nullopt;
  return std::move(text);
}

// An absent time becomes None rather than 0, so a Python caller can tell a missing time from the
// epoch.
PyRef to_py_optional_int(const std::optional<std::int64_t>& value) {
  return value ? to_py_int(*value) : to_py_none();
}

// Keys go in the order they are set here, which is the order a Python caller sees when iterating.
// `score` is an int here; in hybrid_search it is a float.
PyRef search_result_to_dict(const SearchResult& result) {
  DictBuilder dict;
  dict.set("id", to_py_text(result.id))
      .set("type", to_py_text(result.node_type))
      .set("relative_path", to_py_text(result.relative_path))
      .set("score", to_py_int(result.score))
      .set("matched", to_py_text_list(result.matched))
      .set("summary", to_py_text(result.summary))
      .set("modified_unix", to_py_optional_int(result.modified_unix));
  return dict.finish();
}

// Unlike the search results, `modified_unix` is always present here and is passed as a plain int.
PyRef graph_change_to_dict(const GraphChange& change) {
  DictBuilder dict;
  dict.set("id", to_py_text(change.id))
      .set("relative_path", to_py_text(change.relative_path))
      .set("modified_unix", to_py_int(change.modified_unix));
  return dict.finish();
}

// `signals` becomes a nested dict of whatever signal names the result carries, each mapped to a
// float. The outer keys keep the fixed order below.
PyRef hybrid_search_result_to_dict(const HybridSearchResult& result) {
  DictBuilder signals;  // the map iterates in ascending key order
  for (const auto& [name, value] : result.signals)
    signals.set(std::string_view(name), to_py_float(value));
  DictBuilder dict;
  dict.set("id", to_py_text(result.id))
      .set("type", to_py_text(result.node_type))
      .set("relative_path", to_py_text(result.relative_path))
      .set("score", to_py_float(result.score))
      .set("signals", signals.finish())
      .set("reasons", to_py_text_list(result.reasons))
      .set("summary", to_py_text(result.summary))
      .set("modified_unix", to_py_optional_int(result.modified_unix))
      .set("canonical_id", to_py_text(result.canonical_id));
  return dict.finish();
}

// The entries must match, in order and type, the parameters of the lambda in `search`. The
// docstring in kMethods repeats the defaults by hand, so changing a default here needs the same
// change there.
constexpr Signature kSearch{"GraphIndex.search",
                            arg::text("query", ""),
                            arg::optional_text("node_type"),
                            arg::optional_text_list("tags"),
                            arg::boolean("include_suppressed", false),
                            arg::uint64("limit", kDefaultSearchLimit),
                            arg::optional_int64("modified_since_unix")};

// `since_unix` has no default, so leaving it out fails during parsing, before the index is
// touched.
constexpr Signature kChangedSince{"GraphIndex.changed_since", arg::int64("since_unix")};

// There are eleven entries, in the order of the lambda parameters in `hybrid_search`. The
// docstring's `limit=20` and `recency_half_life_days=30.0` must be kept in step with the defaults
// here.
constexpr Signature kHybridSearch{"GraphIndex.hybrid_search",
                                  arg::text("query", ""),
                                  arg::optional_text_list("node_types"),
                                  arg::optional_text_list("tags"),
                                  arg::optional_text("project"),
                                  arg::optional_text_list("seed_ids"),
                                  arg::optional_float_dict("semantic_scores"),
                                  arg::boolean("include_suppressed", false),
                                  arg::boolean("include_superseded", false),
                                  arg::uint64("limit", kDefaultHybridLimit),
                                  arg::optional_int64("as_of_unix"),
                                  arg::floating("recency_half_life_days", 30.0)};

// shared_index_call parses the arguments against kSearch and runs the lambda on a const index
// under a shared borrow. For example, `search(tags=["a"])` gives an absent query, the tags
// `["a"]`, no node type and the default limit.
PyObject* search(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shared_index_call(
      self, kSearch, args, nargs, kwnames,
      [](const GraphIndex& index, std::string& query, std::optional<std::string>& node_type,
         std::optional<std::vector<std::string>>& tags, bool include_suppressed,
         std::uint64_t limit, std::optional<std::int64_t> modified_since_unix) -> PyRef {
        QueryOptions options;
        options.query = query_or_absent(query);
        options.node_type = std::move(node_type);
        // Tags are moved only when given; otherwise `options.tags` keeps its default.
        if (tags) options.tags = std::move(*tags);
        options.include_suppressed = include_suppressed;
        options.limit = limit;
        options.modified_since_unix = modified_since_unix;
        // Results are converted one by one, in the order search_index returns them.
        return to_py_list(search_index(index, options), search_result_to_dict);
      });
}

PyObject* changed_since(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return shared_index_call(self, kChangedSince, args, nargs, kwnames,
                           [](const GraphIndex& index, std::int64_t since_unix) -> PyRef {
                             // The qualification is needed: unqualified, the name would find this
                             // file's own `changed_since` wrapper instead of the query function.
                             return to_py_list(lorewood::changed_since(index, since_unix),
                                               graph_change_to_dict);
                           });
}

PyObject* hybrid_search(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  // The lambda's parameters match kHybridSearch one for one. Optional lists are moved into the
  // options only when present, so absent ones keep the defaults of HybridQueryOptions.
  return shared_index_call(
      self, kHybridSearch, args, nargs, kwnames,
      [](const GraphIndex& index, std::string& query,
         std::optional<std::vector<std::string>>& node_types,
         std::optional<std::vector<std::string>>& tags, std::optional<std::string>& project,
         std::optional<std::vector<std::string>>& seed_ids,
         std::optional<std::vector<std::pair<std::string, double>>>& semantic_scores,
         bool include_suppressed, bool include_superseded, std::uint64_t limit,
         std::optional<std::int64_t> as_of_unix, double recency_half_life_days) -> PyRef {
        HybridQueryOptions options;
        options.query = query_or_absent(query);
        if (node_types) options.node_types = std::move(*node_types);
        if (tags) options.tags = std::move(*tags);
        // Moved as an optional, so None stays absent.
        options.project = std::move(project);
        if (seed_ids) options.seed_ids = std::move(*seed_ids);
        if (semantic_scores) {
          // Reserves room for the number of pairs, which is at least the number of distinct ids.
          options.semantic_scores.reserve(semantic_scores->size());
          // Dict order; a later key with the same text replaces an earlier one.
          for (auto& [id, score] : *semantic_scores)
            options.semantic_scores.insert_or_assign(std::move(id), score);
        }
        options.include_suppressed = include_suppressed;
        options.include_superseded = include_superseded;
        options.limit = limit;
        options.as_of_unix = as_of_unix;
        options.recency_half_life_days = recency_half_life_days;
        // The resulting list keeps the order given by hybrid_search_index.
        return to_py_list(hybrid_search_index(index, options), hybrid_search_result_to_dict);
      });
}

// Fastcall with keyword names. `fastcall()` adapts each function to the pointer type PyMethodDef
// stores.
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// Each docstring starts with `name(signature)\n--\n\n`, the form CPython reads as
// `__text_signature__` so that `inspect.signature` can show the parameters.
const PyMethodDef kMethods[] = {
    {"search", fastcall(search), kFast,
     "search($self, query=\"\", node_type=None, tags=None, include_suppressed=False, limit=50, "
     "modified_since_unix=None)\n--\n\n"},
    {"changed_since", fastcall(changed_since), kFast, "changed_since($self, since_unix)\n--\n\n"},
    {"hybrid_search", fastcall(hybrid_search), kFast,
     "hybrid_search($self, query=\"\", node_types=None, tags=None, project=None, seed_ids=None, "
     "semantic_scores=None, include_suppressed=False, include_superseded=False, limit=20, "
     "as_of_unix=None, recency_half_life_days=30.0)\n--\n\n"},
};

}  // namespace

// The array holds exactly three entries and no sentinel, as the header requires of each span.
std::span<const PyMethodDef> graph_index_query_methods() { return kMethods; }

}  // namespace lorewood::python
