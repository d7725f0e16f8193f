// The Python class LakehouseReader.
#include "lakehouse_reader_class.h"

#include <optional>

#include "args.h"
#include "errors.h"
#include "graph_index_class.h"
#include "lakehouse_reader_async_methods.h"
#include "node_with_content_class.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

constexpr char kDoc[] =
    "Reads node content according to the configured storage mode.\n"
    "\n"
    "In ``\"local\"`` mode, returns the markdown body from disk.\n"
    "In ``\"lakehouse\"`` mode, resolves the ``source`` / ``source_uri`` field\n"
    "against the configured remote sources and returns the external content.\n"
    "\n"
    "Construct via :meth:`ResolvedConfig.open_lakehouse_reader`.\n"
    "\n"
    "Example::\n"
    "\n"
    "    config = lorewood.load_config(\"lorewood.toml\")\n"
    "    index  = config.open_index()\n"
    "    reader = config.open_lakehouse_reader()\n"
    "\n"
    "    result = reader.read_node(index, \"my_asset\")\n"
    "    print(result.content.to_markdown())";

// Both arguments may be passed by position or by keyword; `index` must be an instance of the
// GraphIndex binding class, and `node_id` arrives as text.
constexpr Signature kReadNode{"LakehouseReader.read_node", arg::object<GraphIndexClass>("index"),
                              arg::text("node_id")};

// Every instance made by new_py_lakehouse_reader holds a cell created by make_shared, so the
// dereference reaches a live ReaderCell while `self` is alive.
ReaderCell& cell_of(PyObject* self) { return *LakehouseReaderClass::value(self).cell; }

PyObject* read_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // Binding matches positional and keyword arguments to the two names, and conversion then
    // checks their types; a failure in either step returns nullptr as the method's error result.
    auto bound = kReadNode.bind(args, nargs, kwnames);
    if (!bound) return nullptr;
    auto values = kReadNode.convert(*bound);
    if (!values) return nullptr;
    auto& [index_instance, node_id] = *values;
    PyObject* index_object = reinterpret_cast<PyObject*>(index_instance);
    // The core GraphIndex is reached only through shared_index_call for the duration of the
    // callback; the reader's own lock is taken later, inside read_node_with_content.
    return shared_index_call(index_object, [&](const GraphIndex& index) {
      return read_node_with_content(cell_of(self), index, node_id);
    });
  });
}

PyObject* cache_len(PyObject* self, PyObject*) {
  return guarded([&] {
    // with_reader runs the lambda against the reader held in the cell, and release hands the new
    // reference to Python.
    return with_reader(cell_of(self),
                       [](LakehouseReader& reader) { return to_py_uint(reader.cache().size()); })
        .release();
  });
}

PyObject* cache_bytes(PyObject* self, PyObject*) {
  return guarded([&] {
    return with_reader(cell_of(self),
                       [](LakehouseReader& reader) { return to_py_uint(reader.cache().bytes()); })
        .release();
  });
}

// The final all-null entry ends the table; create_lakehouse_reader_class copies every entry except
// this one before it appends the awaitable methods.
PyMethodDef kMethods[] = {
    {"read_node", fastcall(read_node), METH_FASTCALL | METH_KEYWORDS,
     "read_node($self, index, node_id)\n--\n\n"
     "Read a node and resolve its external content synchronously.\n"
     "\n"
     "Returns a :class:`NodeWithContent` with both the node metadata/body\n"
     "and the resolved content (local or external)."},
    {"cache_len", cache_len, METH_NOARGS,
     "cache_len($self)\n--\n\nNumber of entries currently in the in-memory content cache."},
    {"cache_bytes", cache_bytes, METH_NOARGS,
     "cache_bytes($self)\n--\n\nTotal bytes currently held in the in-memory content cache."},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* reader_repr(PyObject*) {
  // The text is fixed because the reader exposes no state to show.
  return guarded([] { return to_py_text("LakehouseReader()").release(); });
}

}  // namespace

// Returns an empty PyRef so callers can return it directly as their failure value, with the Python
// exception already set.
PyRef raise_reader_poisoned() {
  PyErr_SetString(lorewood_error_type(),
                  "reader lock poisoned: poisoned lock: another task failed inside");
  return PyRef();
}

PyRef read_node_with_content(ReaderCell& cell, const GraphIndex& index,
                             const std::string& node_id) {
  // The result is built inside the locked scope but used after it, so it is held in an optional
  // that starts empty.
  std::optional<Result<NodeWithContent>> item;
  {
    // Only the core read runs under the reader's lock; the Python objects are
    // built after it is released.
    std::unique_lock lock(cell.mutex);
    // Once the flag is set, every later read on this cell fails at this point, because this
    // function never clears the flag.
    if (cell.poisoned) return raise_reader_poisoned();
    try {
      item.emplace(cell.reader.read_node(index, node_id));
    } catch (...) {
      // Any exception from the core read marks the cell as poisoned before it is rethrown to the
      // surrounding guarded wrapper, so later calls do not run on a reader that stopped partway.
      cell.poisoned = true;
      throw;
    }
  }
  // A core error is turned into a Python exception by map_err, and its result is taken over
  // without adding a reference.
  if (!*item) return PyRef::steal(map_err(item->error()));
  // On success the NodeWithContent is moved into a new Python object, so no copy of the content
  // stays in this frame.
  return NodeWithContentClass::wrap(std::move(**item));
}

PyObject* create_lakehouse_reader_class(PyObject* module) {
  return LakehouseReaderClass::create(
      module, {.name = "_lorewood.LakehouseReader",
               .doc = kDoc,
               .methods =
                   [] {  // kMethods, then the awaitable methods
                     // The table is built once, on the first call, and kept in a function-local
                     // static because the type keeps a pointer to its method array for the life of
                     // the process.
                     static std::vector<PyMethodDef> table = [] {
                       // Dropping kMethods' sentinel lets the awaitable entries follow it. For
                       // example, 3 sync entries plus 2 awaitable ones give 5 entries and then the
                       // new sentinel.
                       std::vector<PyMethodDef> all(std::begin(kMethods), std::end(kMethods) - 1);
                       for (const PyMethodDef& def : lakehouse_reader_async_methods())
                         all.push_back(def);
                       all.push_back({nullptr, nullptr, 0, nullptr});
                       return all;
                     }();
                     return table.data();
                   }(),
               .slots = {{Py_tp_repr, reinterpret_cast<void*>(reader_repr)}}});
}

// The reader is moved into a ReaderCell owned by a shared_ptr, so any holder of a copy of that
// pointer keeps the cell alive after the Python object is freed.
PyRef new_py_lakehouse_reader(LakehouseReader reader) {
  return LakehouseReaderClass::wrap(
      LakehouseReaderValue{std::make_shared<ReaderCell>(std::move(reader))});
}

}  // namespace lorewood::python
