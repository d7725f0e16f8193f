// GraphIndex methods for agent memory: recall bundles, typed memory nodes and
// journaled memory batches.
#include <cstddef>
#include <string>
#include <vector>

#include "args.h"
#include "batch/memory_batch_apply.h"
#include "batch/memory_batch_parse.h"
#include "batch/memory_batch_validate.h"
#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "memory/create_memory_node.h"
#include "memory/memory_kind.h"
#include "node_class.h"
#include "quoted_form.h"
#include "recall/recall_bundle.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// Raises ValueError with `message` whole (a NUL inside it included); returns
// the empty reference to hand back.
PyRef raise_value_error(const std::string& message) {
  const auto size = static_cast<Py_ssize_t>(message.size());
  // The size is passed so a NUL inside the message is kept. "replace" swaps invalid UTF-8 for a
  // replacement character instead of failing.
  PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(message.data(), size, "replace"));
  // If decoding itself fails, its exception stays set in place of the ValueError. Either way the
  // empty reference below is returned.
  if (text) PyErr_SetObject(PyExc_ValueError, text.get());
  return PyRef();
}

// body_chars defaults to 1200 and reason to empty text. Both are passed on to
// lorewood::recall_bundle unchanged.
constexpr Signature kRecallBundle{"GraphIndex.recall_bundle", arg::text("node_id"),
                                  arg::text("reason", ""), arg::uint64("body_chars", 1200)};
// Fourteen parameters, of which only node_id and kind are required. The lambda's parameters must
// match them one for one and in this order.
constexpr Signature kCreateMemoryNode{"GraphIndex.create_memory_node",
                                      arg::text("node_id"),
                                      arg::text("kind"),
                                      arg::text("body", ""),
                                      arg::optional_text_list("links"),
                                      arg::optional_text("project"),
                                      arg::optional_text("source_task"),
                                      arg::optional_text("source_session"),
                                      arg::optional_text("source_tool"),
                                      arg::optional_text("extraction_method"),
                                      arg::optional_floating("confidence"),
                                      arg::optional_text("valid_from"),
                                      arg::optional_text("valid_until"),
                                      arg::optional_text("supersedes"),
                                      arg::optional_text("canonical_id")};

PyObject* recall_bundle(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return shared_index_call(self, kRecallBundle, args, nargs, kwnames,
                           [](const GraphIndex& index, const std::string& node_id,
                              const std::string& reason, std::uint64_t body_chars) -> PyRef {
                             Result<RecallBundle> bundle =
                                 lorewood::recall_bundle(index, node_id, reason, body_chars);
                             if (!bundle) return PyRef::steal(map_err(bundle.error()));
                             DictBuilder metadata;
                             // Each metadata value is converted with yaml_value_to_py and keyed in
                             // the order bundle->metadata iterates.
                             for (const auto& [key, value] : bundle->metadata)
                               metadata.set(std::string_view(key), yaml_value_to_py(value));
                             DictBuilder dict;
                             dict.set("id", to_py_text(bundle->id))
                                 .set("type", to_py_text(bundle->node_type))
                                 .set("summary", to_py_text(bundle->summary))
                                 .set("body_excerpt", to_py_text(bundle->body_excerpt))
                                 .set("links", to_py_text_list(bundle->links))
                                 .set("backlinks", to_py_text_list(bundle->backlinks))
                                 .set("relevance_reason", to_py_text(bundle->relevance_reason))
                                 .set("metadata", metadata.finish())
                                 .set("markdown", to_py_text(bundle->to_markdown()));
                             return dict.finish();
                           });
}

PyObject* create_memory_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return exclusive_index_call(
      self, kCreateMemoryNode, args, nargs, kwnames,
      [](GraphIndex& index, std::string& node_id, const std::string& kind, std::string& body,
         std::optional<std::vector<std::string>>& links, std::optional<std::string>& project,
         std::optional<std::string>& source_task, std::optional<std::string>& source_session,
         std::optional<std::string>& source_tool, std::optional<std::string>& extraction_method,
         std::optional<double>& confidence, std::optional<std::string>& valid_from,
         std::optional<std::string>& valid_until, std::optional<std::string>& supersedes,
         std::optional<std::string>& canonical_id) -> PyRef {
        std::optional<MemoryKind> memory_kind = memory_kind_from_name(kind);
        // An unknown kind name fails with ValueError before anything is built or written.
        if (!memory_kind) return raise_value_error(unsupported_memory_kind_message(kind));
        // Aggregate initialization by position: the order here must follow MemoryContext's member
        // order. confidence is copied, and the texts are moved.
        MemoryContext context{std::move(project),           std::move(source_task),
                              std::move(source_session),    std::move(source_tool),
                              std::move(extraction_method), confidence,
                              std::move(valid_from),        std::move(valid_until),
                              std::move(supersedes),        std::move(canonical_id)};
        Result<Node> node = lorewood::create_memory_node(
            index, std::move(node_id), *memory_kind, std::move(body),
            links ? std::move(*links) : std::vector<std::string>{}, context);
        if (!node) return PyRef::steal(map_err(node.error()));
        return new_py_node(std::move(*node));
      });
}

// Whether the dict's "op" is the text "create": such a record may hold a list
// of text (or its JSON text) for "links" and a number for "confidence", as
// create_memory_node takes them; every other value of every record is text.
bool is_create_record(PyObject* dict) {
  // PyDict_GetItemString gives a borrowed reference and NULL for a missing key. Only a str equal
  // to "create" counts; a missing or non-str "op" does not.
  PyObject* op = PyDict_GetItemString(dict, "op");  // borrowed
  return op != nullptr && PyUnicode_Check(op) &&
         PyUnicode_CompareWithASCIIString(op, "create") == 0;
}

// Converts a value of a create record that is not text; false (with
// TypeError set) when the key takes no such value.
bool create_value_from_py(PyObject* value, const std::string& key, const char* param,
                          MemoryBatchValue& out) {
  // A non-str "links" value is taken only when it is a sequence. A negative result means that
  // check failed with an exception set.
  if (key == "links" && !PyUnicode_Check(value)) {
    const int is_sequence = is_sequence_not_text(value);
    if (is_sequence < 0) return false;
    // Alternative 1 of MemoryBatchValue is the list of text, the same one links_from_json_text
    // fills.
    if (is_sequence == 1) return text_list_from_py(value, param, out.emplace<1>());
  }
  // Takes an int as well as a float. bool is an int subclass, so True also passes PyLong_Check
  // here.
  if (key == "confidence" && (PyFloat_Check(value) || PyLong_Check(value)))
    return float_from_py(value, param, out.emplace<2>());
  // Returns false with no exception for unsupported values. The caller uses PyErr_Occurred to tell
  // this apart from a failed conversion.
  return false;
}

// The "links" of a create record given as the JSON text of a list of text (as
// a batch file written by hand or read by the command line has it): the list.
// False, with no exception set, when the text is no such list: it then stays
// text, which the batch parse refuses with its own message.
bool links_from_json_text(PyObject* value, const char* param, MemoryBatchValue& out) {
  // json is imported on each call. A failed import is cleared below like any other failure here.
  PyRef json = PyRef::steal(PyImport_ImportModule("json"));
  PyRef decoded =
      json ? PyRef::steal(PyObject_CallMethod(json.get(), "loads", "O", value)) : PyRef();
  // For example, '["a", "b"]' decodes to a list and goes on. '"a"' decodes to a str and stops
  // here, and 'not json' makes loads raise, which is cleared.
  if (!decoded || !PyList_Check(decoded.get())) {
    PyErr_Clear();
    return false;
  }
  std::vector<std::string> links;
  if (!text_list_from_py(decoded.get(), param, links)) {
    PyErr_Clear();
    return false;
  }
  // Assigning the vector switches the variant to the list alternative.
  out = std::move(links);
  return true;
}

// One record from a dict of text to text (plus the values of create records
// above), in the dict's order; `position` is the record's place in the
// sequence, for messages.
bool record_from_py(PyObject* item, const char* param, std::size_t position,
                    MemoryBatchRecord& record) {
  if (!PyDict_Check(item)) {
    const std::string got = type_name_of(item);
    PyErr_Format(PyExc_TypeError, "argument '%s': item %zu is %s, expected dict", param, position,
                 got.c_str());
    return false;
  }
  // "op" is looked up before the walk, so a "links" or "confidence" key that comes before "op" in
  // the dict is still treated as part of a create record.
  const bool create = is_create_record(item);
  Py_ssize_t cursor = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  // PyDict_Next walks the dict's insertion order with borrowed references, so record pairs keep
  // the order the caller wrote.
  while (PyDict_Next(item, &cursor, &key, &value)) {
    if (!PyUnicode_Check(key)) {
      const std::string got = type_name_of(key);
      PyErr_Format(PyExc_TypeError, "argument '%s': item %zu has a key of type %s, expected str",
                   param, position, got.c_str());
      return false;
    }
    // The pair is appended first and its key and value are filled in place.
    auto& pair = record.emplace_back();
    if (!text_from_py(key, param, pair.first)) return false;
    if (PyUnicode_Check(value)) {
      // JSON text that is not a list of text falls through and is kept as plain text.
      if (create && pair.first == "links" && links_from_json_text(value, param, pair.second))
        continue;
      if (!text_from_py(value, param, pair.second.emplace<0>())) return false;
      continue;
    }
    if (create && create_value_from_py(value, pair.first, param, pair.second)) continue;
    // A set exception means a conversion failed inside create_value_from_py and already carries
    // its own message.
    if (PyErr_Occurred()) return false;
    const std::string got = type_name_of(value);
    const std::string quoted_key = quoted_form(pair.first);
    // position counts from zero, so a bad value in the first record reads "item 0 has a int value
    // for key ...".
    PyErr_Format(PyExc_TypeError, "argument '%s': item %zu has a %s value for key %s, expected str",
                 param, position, got.c_str(), quoted_key.c_str());
    return false;
  }
  return true;
}

// A sequence (not a str) of dicts of text to text, converted in sequence order.
bool records_from_py(PyObject* operations, const char* param,
                     std::vector<MemoryBatchRecord>& records) {
  // A str is a sequence too, but it is refused here rather than iterated character by character.
  const int is_sequence = is_sequence_not_text(operations);
  if (is_sequence < 0) return false;
  if (is_sequence == 0) {
    raise_argument_type_error(param, "a sequence of dict", operations);
    return false;
  }
  PyRef iterator = PyRef::steal(PyObject_GetIter(operations));
  if (!iterator) return false;
  // Cleared so an output vector that already holds records starts empty.
  records.clear();
  // PyIter_Next returns NULL both at the end and on error. The check on the last line tells the
  // two apart.
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
    // Read before emplace_back, so the first record gets position 0.
    const std::size_t position = records.size();
    if (!record_from_py(item.get(), param, position, records.emplace_back())) return false;
  }
  return !PyErr_Occurred();
}

// The argument form of `operations`, so that it is converted in parameter
// order (before `preview`) and after the borrow is taken, like every other.
struct BatchRecordsForm {
  using value_type = std::vector<MemoryBatchRecord>;
  using default_type = std::nullptr_t;
  // An omitted argument yields an empty vector of records.
  static value_type from_default(default_type) { return {}; }
  static bool convert(PyObject* o, const char* name, value_type& out) {
    return records_from_py(o, name, out);
  }
};

// Builds the Param that the Signature below uses for operations, with BatchRecordsForm as its
// conversion.
constexpr Param<BatchRecordsForm> batch_records(const char* name) { return {name, true, nullptr}; }

// Because operations is a parameter form, it is converted in the signature's order and only after
// the borrow is taken.
constexpr Signature kApplyMemoryBatch{"GraphIndex.apply_memory_batch", batch_records("operations"),
                                      arg::boolean("preview", false)};

PyObject* apply_memory_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return exclusive_index_call(
      self, kApplyMemoryBatch, args, nargs, kwnames,
      [](GraphIndex& index, const std::vector<MemoryBatchRecord>& records, bool preview) -> PyRef {
        // A parse error becomes ValueError, with any text in its message quoted by quoted_form.
        auto parsed = parse_memory_batch(records);
        if (!parsed) {
          return raise_value_error(
              parsed.error().message([](std::string_view text) { return quoted_form(text); }));
        }
        DictBuilder dict;
        // Reached only after parsing succeeded, so "ok" is always true here; failures raise
        // instead.
        dict.set("ok", to_py_bool(true)).set("preview", to_py_bool(preview));
        if (preview) {
          // Preview checks the batch against the index and changes nothing. It reports only the
          // number of operations parsed.
          if (Status valid = validate_memory_batch(index, *parsed); !valid)
            return PyRef::steal(map_err(valid.error()));
          dict.set("operations", to_py_uint(parsed->size()));
          return dict.finish();
        }
        // Without preview the batch is applied, and the ids returned by
        // lorewood::apply_memory_batch are reported under "applied".
        Result<std::vector<std::string>> applied = lorewood::apply_memory_batch(index, *parsed);
        if (!applied) return PyRef::steal(map_err(applied.error()));
        dict.set("applied", to_py_text_list(*applied));
        return dict.finish();
      });
}

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// Like the other groups, this table has no terminator; all_methods appends one after every group.
const PyMethodDef kMethods[] = {
    {"recall_bundle", fastcall(recall_bundle), kFast,
     "recall_bundle($self, node_id, reason=\"\", body_chars=1200)\n--\n\n"},
    {"create_memory_node", fastcall(create_memory_node), kFast,
     "create_memory_node($self, node_id, kind, body=\"\", links=None, project=None, "
     "source_task=None, source_session=None, source_tool=None, extraction_method=None, "
     "confidence=None, valid_from=None, valid_until=None, supersedes=None, canonical_id=None)"
     "\n--\n\n"},
    {"apply_memory_batch", fastcall(apply_memory_batch), kFast,
     "apply_memory_batch($self, operations, preview=False)\n--\n\n"},
};

}  // namespace

std::span<const PyMethodDef> graph_index_memory_methods() { return kMethods; }

}  // namespace lorewood::python
