// GraphIndex methods of recall by question: `recall`, and the node vectors it
// compares questions with, `set_vectors` and `embed`.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "float_vectors.h"
#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "retrieval/recall/node_vectors.h"
#include "retrieval/recall/recall.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// None for an absent time, so it stays distinct from 0.
PyRef to_py_optional_int(const std::optional<std::int64_t>& value) {
  return value ? to_py_int(*value) : to_py_none();
}

// This dict uses the key `node_type`, where the search dicts use `type`, and adds `matched_terms`
// and `snippet`. The four signal keys are set by hand in alphabetical order.
PyRef recall_hit_to_dict(const RecallHit& hit) {
  DictBuilder signals;  // in ascending key order, as hybrid search gives them
  signals.set("graph", to_py_float(hit.signals.graph))
      .set("lexical", to_py_float(hit.signals.lexical))
      .set("recency", to_py_float(hit.signals.recency))
      .set("semantic", to_py_float(hit.signals.semantic));
  DictBuilder dict;
  dict.set("id", to_py_text(hit.id))
      .set("node_type", to_py_text(hit.node_type))
      .set("relative_path", to_py_text(hit.relative_path))
      .set("score", to_py_float(hit.score))
      .set("signals", signals.finish())
      .set("reasons", to_py_text_list(hit.reasons))
      .set("matched_terms", to_py_text_list(hit.matched_terms))
      .set("snippet", to_py_text(hit.snippet))
      .set("summary", to_py_text(hit.summary))
      .set("modified_unix", to_py_optional_int(hit.modified_unix))
      .set("canonical_id", to_py_text(hit.canonical_id));
  return dict.finish();
}

// Sets ValueError and returns an empty PyRef, so a lambda can `return raise_value_error(...)`.
// `embed` releases the empty PyRef to get nullptr.
PyRef raise_value_error(const char* message) {
  PyErr_SetString(PyExc_ValueError, message);
  return PyRef();
}

// `query` has no default, so recall needs a question, unlike search. `query_vector` arrives as a
// raw object that is nullptr when omitted.
constexpr Signature kRecall{"GraphIndex.recall",
                            arg::text("query"),
                            arg::uint64("limit", kDefaultRecallLimit),
                            arg::optional_text_list("node_types"),
                            arg::optional_text_list("tags"),
                            arg::optional_text("project"),
                            arg::optional_text_list("seed_ids"),
                            arg::optional_any("query_vector"),
                            arg::optional_text("vector_model"),
                            arg::optional_float_dict("semantic_scores"),
                            arg::optional_int64("as_of_unix"),
                            arg::boolean("include_suppressed", false),
                            arg::boolean("include_superseded", false)};

// Runs under a shared borrow. The options are filled from the parsed arguments, and recall_index's
// Result becomes either a list of dicts or the object map_err returns.
PyObject* recall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shared_index_call(
      self, kRecall, args, nargs, kwnames,
      [](const GraphIndex& index, std::string& query, std::uint64_t limit,
         std::optional<std::vector<std::string>>& node_types,
         std::optional<std::vector<std::string>>& tags, std::optional<std::string>& project,
         std::optional<std::vector<std::string>>& seed_ids, PyObject* query_vector,
         std::optional<std::string>& vector_model,
         std::optional<std::vector<std::pair<std::string, double>>>& semantic_scores,
         std::optional<std::int64_t> as_of_unix, bool include_suppressed,
         bool include_superseded) -> PyRef {
        RecallOptions options;
        // Omitting `query_vector` and passing None both mean no vector.
        if (query_vector != nullptr && query_vector != Py_None) {
          // `emplace` creates the vector inside the options, and float_vector_from_py fills it in
          // place. On failure the conversion's exception is already set. Because the vector is
          // checked before the model, a bad vector reports that error even when `vector_model` is
          // also missing.
          if (!float_vector_from_py(query_vector, "query_vector", options.query_vector.emplace()))
            return PyRef();
          // For example, `recall("q", query_vector=[0.1, 0.2])` without `vector_model` raises
          // ValueError. A `vector_model` given with no vector is accepted.
          if (!vector_model) return raise_value_error("query_vector needs vector_model");
        }
        // Passed as it is: an empty question is not turned into an absent one, as search does.
        options.query = std::move(query);
        options.limit = limit;
        if (node_types) options.node_types = std::move(*node_types);
        if (tags) options.tags = std::move(*tags);
        options.project = std::move(project);
        if (seed_ids) options.seed_ids = std::move(*seed_ids);
        options.vector_model = std::move(vector_model);
        if (semantic_scores) {
          // Dict order; a later key with the same text replaces an earlier one.
          for (auto& [id, score] : *semantic_scores)
            options.semantic_scores.insert_or_assign(std::move(id), score);
        }
        options.as_of_unix = as_of_unix;
        options.include_suppressed = include_suppressed;
        options.include_superseded = include_superseded;
        // Failures from recall_index are not raised here. Its error goes to map_err, and map_err's
        // result is returned in place of the list.
        Result<std::vector<RecallHit>> hits = recall_index(index, options);
        if (!hits) return PyRef::steal(map_err(hits.error()));
        return to_py_list(*hits, recall_hit_to_dict);
      });
}

// `vectors` arrives unconverted and is checked by vector_dict_from_py.
constexpr Signature kSetVectors{"GraphIndex.set_vectors", arg::text("model"), arg::any("vectors")};

// Uses an exclusive borrow because storing vectors changes the index.
PyObject* set_vectors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return exclusive_index_call(
      self, kSetVectors, args, nargs, kwnames,
      [](GraphIndex& index, const std::string& model, PyObject* vectors) -> PyRef {
        std::vector<std::pair<std::string, std::vector<float>>> items;
        // On a bad dict, the conversion's exception is set and nothing reaches the index.
        if (!vector_dict_from_py(vectors, "vectors", items)) return PyRef();
        std::vector<NodeVector> rows;
        rows.reserve(items.size());
        // Ids and values are moved out of `items`, which is not used afterwards.
        for (auto& [id, values] : items) rows.push_back({std::move(id), std::move(values)});
        if (Status stored = store_node_vectors(index, model, std::move(rows)); !stored)
          return PyRef::steal(map_err(stored.error()));
        return to_py_none();
      });
}

// `batch_size` of zero passes parsing and is rejected in `embed`.
constexpr Signature kEmbed{"GraphIndex.embed", arg::any("embed"), arg::text("model"),
                           arg::uint64("batch_size", 64)};

// Calls embed(texts) for one batch; false with the exception set.
bool embed_batch(PyObject* embed, const std::vector<EmbeddingTask>& tasks, std::size_t begin,
                 std::size_t end, std::vector<std::vector<float>>& vectors) {
  // The list has one slot per text in `[begin, end)`. For begin 64 and end 128, that is 64 slots,
  // with slot 0 holding `tasks[64]`.
  PyRef texts = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(end - begin)));
  if (!texts) return false;
  for (std::size_t k = begin; k < end; ++k) {
    PyRef text = to_py_text(tasks[k].text);
    if (!text) return false;
    // PyList_SetItem takes over the reference, so `release()` keeps the PyRef from dropping it a
    // second time.
    PyList_SetItem(texts.get(), static_cast<Py_ssize_t>(k - begin), text.release());  // steals
  }
  // `embed` is called with the list as its only positional argument.
  PyRef result = PyRef::steal(PyObject_CallFunctionObjArgs(embed, texts.get(), nullptr));
  if (!result) return false;
  // Copying into a list accepts any iterable result, such as a tuple or generator, and allows the
  // length check below.
  PyRef items = PyRef::steal(PySequence_List(result.get()));
  if (!items) return false;
  // For example, 3 texts with 2 returned vectors raises "embed returned 2 vectors for 3 texts".
  if (PyList_Size(items.get()) != static_cast<Py_ssize_t>(end - begin)) {
    PyErr_Format(PyExc_ValueError, "embed returned %zd vectors for %zu texts",
                 PyList_Size(items.get()), end - begin);
    return false;
  }
  for (std::size_t k = begin; k < end; ++k) {
    // A borrowed reference, owned by `items`.
    PyObject* item = PyList_GetItem(items.get(), static_cast<Py_ssize_t>(k - begin));
    // Vectors are appended one per text. A failure part way leaves earlier ones in `vectors`; the
    // caller trims them.
    if (item == nullptr || !float_vector_from_py(item, "embed", vectors.emplace_back()))
      return false;
  }
  return true;
}

// Reads which nodes need a vector under a shared borrow, calls the caller's
// function with no borrow held (it may use the index), then stores what it
// returned under the exclusive borrow. Vectors computed before a failing
// batch are stored before the failure is raised.
PyObject* embed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // guarded wraps the whole call. The borrows are scoped blocks, so no borrow is held while the
  // user's function runs.
  return guarded([&]() -> PyObject* {
    auto values = kEmbed.parse(args, nargs, kwnames);
    if (!values) return nullptr;
    auto& [embed_function, model, batch_size] = *values;
    // Checked before any borrow, so a non-callable fails without touching the index.
    if (!PyCallable_Check(embed_function)) {
      raise_argument_type_error("embed", "a callable", embed_function);
      return nullptr;
    }
    // A zero batch size would make the loop below never advance, since `begin += 0`.
    if (batch_size == 0) return raise_value_error("batch_size must be at least 1").release();
    GraphIndexCell& cell = GraphIndexClass::value(self);
    std::vector<EmbeddingTask> tasks;
    {
      // The borrow lasts only for this block. It is released before any batch calls back into
      // Python.
      SharedBorrow borrow(cell.borrow);
      if (!borrow) return nullptr;
      tasks = nodes_to_embed(cell.index, model);
    }
    std::vector<std::vector<float>> vectors;
    vectors.reserve(tasks.size());
    bool failed = false;
    // Batches of `batch_size` run until the tasks are used up or one fails. For example, 130 tasks
    // with batch 64 give `[0,64)`, `[64,128)` and `[128,130)`.
    for (std::size_t begin = 0; begin < tasks.size() && !failed; begin += batch_size) {
      const std::size_t end = std::min<std::size_t>(tasks.size(), begin + batch_size);
      const std::size_t before = vectors.size();
      if (!embed_batch(embed_function, tasks, begin, end, vectors)) {
        // Cutting back to `before` keeps exactly one vector per task of the successful batches, in
        // task order.
        vectors.resize(before);
        failed = true;
      }
    }
    // The pending exception is taken out so the store runs with no exception set. It is restored
    // after the store.
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    if (failed) PyErr_Fetch(&type, &value, &traceback);
    Result<std::size_t> stored = std::size_t{0};
    {
      ExclusiveBorrow borrow(cell.borrow);
      // If the exclusive borrow cannot be taken, the saved exception is dropped and the computed
      // vectors are not stored.
      if (!borrow) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return nullptr;
      }
      // This runs even after a failure, storing the vectors of the batches that succeeded.
      stored = store_embeddings(cell.index, model, tasks, std::move(vectors));
    }
    // The callback's exception takes precedence: the store's result, success or error, is not
    // reported.
    if (failed) {
      PyErr_Restore(type, value, traceback);
      return nullptr;
    }
    if (!stored) return map_err(stored.error());
    // The count comes from store_embeddings.
    return to_py_uint(*stored).release();
  });
}

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// The docstrings after `--` document the Python-visible behaviour, including that vectors from
// earlier batches are kept when `embed` raises.
const PyMethodDef kMethods[] = {
    {"recall", fastcall(recall), kFast,
     "recall($self, query, limit=10, node_types=None, tags=None, project=None, seed_ids=None, "
     "query_vector=None, vector_model=None, semantic_scores=None, as_of_unix=None, "
     "include_suppressed=False, include_superseded=False)\n--\n\n"
     "The nodes that answer a question, best first (at most `limit`).\n\n"
     "Each result is a dict: id, node_type, relative_path, score, signals (graph,\n"
     "lexical, recency, semantic: each between 0 and 1), reasons, matched_terms,\n"
     "snippet (the passage of the body that best matches), summary, modified_unix\n"
     "and canonical_id. The words of the question are matched, stemmed, against\n"
     "each node's title, tags, body, frontmatter strings and link texts (BM25F);\n"
     "a question equal to a node's title or id ranks that node first.\n"
     "query_vector (a sequence of floats) is compared with the vectors stored for\n"
     "vector_model (see set_vectors and embed); semantic_scores gives similarities\n"
     "computed elsewhere, by node id. seed_ids adds closeness in the link graph.\n"
     "Filters as in hybrid_search: node_types, tags, project, suppressed and\n"
     "superseded nodes, and validity at as_of_unix (default now), where a plain\n"
     "date such as 2026-01-05 counts from midnight UTC. A node that matches\n"
     "neither the words, the vector, the scores nor the graph is not returned."},
    {"set_vectors", fastcall(set_vectors), kFast,
     "set_vectors($self, model, vectors)\n--\n\n"
     "Stores a vector per node for the embedding model `model`.\n\n"
     "`vectors` is a dict of node id to a sequence of floats, all of one length\n"
     "(that of the model's vectors stored before). A vector belongs to the node's\n"
     "current title and body: once they change, recall ignores it. Vectors are\n"
     "kept under .lorewood/vectors/ and read again by later opens. Raises\n"
     "LorewoodError for an unknown id or a wrong length; nothing is stored then."},
    {"embed", fastcall(embed), kFast,
     "embed($self, embed, model, batch_size=64)\n--\n\n"
     "Computes and stores the vectors that `model` lacks; returns how many.\n\n"
     "Calls embed(list_of_texts) -> list_of_vectors with up to batch_size texts\n"
     "at a time, for every node whose current title and body have no vector for\n"
     "`model`, and stores the results as set_vectors does. If embed raises, the\n"
     "vectors of the batches before are stored and the exception propagates."},
};

}  // namespace

// Three entries, no sentinel.
std::span<const PyMethodDef> graph_index_recall_methods() { return kMethods; }

}  // namespace lorewood::python
