// The Python class GraphIndex: open, root_path, list_nodes, read_node, len, repr.
#include "graph_index_class.h"

#include <vector>

#include "error/display_path.h"
#include "graph_index_methods.h"
#include "node_class.h"
#include "quoted_form.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// One argument, root_path, taken by position or keyword and converted as a path; std::get<0> below
// hands it on as the string that open_py_graph_index receives.
constexpr Signature kOpen{"GraphIndex.open", arg::path("root_path")};
constexpr Signature kReadNode{"GraphIndex.read_node", arg::text("node_id")};

// ---- Methods ----

PyObject* open_classmethod(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // open is a class method, so it touches no instance and takes no borrow; it parses with
  // kOpen.parse instead of the bind-then-convert path of shared_index_call.
  return guarded([&]() -> PyObject* {
    auto values = kOpen.parse(args, nargs, kwnames);
    if (!values) return nullptr;
    // Options stay at their defaults. release passes the new reference, or the empty one left when
    // the core open failed, back to Python.
    return open_py_graph_index(std::get<0>(*values)).release();
  });
}

// METH_NOARGS passes NULL as the second argument. The list follows sorted_ids, so repeated calls
// on an unchanged index give the same order.
PyObject* list_nodes(PyObject* self, PyObject*) {
  return shared_index_call(
      self, [](const GraphIndex& index) { return to_py_text_list(index.sorted_ids()); });
}

PyObject* read_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return shared_index_call(self, kReadNode, args, nargs, kwnames,
                           [](const GraphIndex& index, const std::string& node_id) -> PyRef {
                             Result<Node> node = index.read_node(node_id);
                             if (!node) return PyRef::steal(map_err(node.error()));
                             return new_py_node(std::move(*node));
                           });
}

// The null entry ends this table for CPython, but all_methods drops it and appends the group
// tables after these three. The text before "--" is the signature Python shows for each method.
PyMethodDef kMethods[] = {
    {"open", fastcall(open_classmethod), METH_FASTCALL | METH_KEYWORDS | METH_CLASS,
     "open($cls, root_path)\n--\n\n"},
    {"list_nodes", list_nodes, METH_NOARGS, "list_nodes($self)\n--\n\n"},
    {"read_node", fastcall(read_node), METH_FASTCALL | METH_KEYWORDS,
     "read_node($self, node_id)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// ---- Properties ----

PyObject* get_root_path(PyObject* self, void*) {
  // Runs under the same shared borrow as the methods, so the getter fails the same way they do
  // when the borrow cannot be taken.
  return shared_index_call(self,
                           [](const GraphIndex& index) { return to_py_path(index.root_path()); });
}

PyGetSetDef kGetSets[] = {
    property("root_path", get_root_path),
    property("problems", graph_index_problems),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Slots ----

Py_ssize_t length(PyObject* self) {
  // sq_length returns Py_ssize_t rather than PyObject*, so the borrow is taken by hand here
  // instead of through shared_index_call.
  return guarded([&]() -> Py_ssize_t {
    GraphIndexCell& cell = GraphIndexClass::value(self);
    SharedBorrow borrow(cell.borrow);
    // -1 is the slot's failure value, as nullptr is for the methods.
    if (!borrow) return -1;
    return static_cast<Py_ssize_t>(cell.index.size());
  });
}

PyObject* index_repr(PyObject* self) {
  return shared_index_call(self, [](const GraphIndex& index) {
    // For example, an index with 3 nodes gives "GraphIndex(root_path=" followed by the quoted
    // display form of the root, then ", nodes=3)".
    const std::string text =
        "GraphIndex(root_path=" + quoted_form(display_path(index.root_path())) +
        ", nodes=" + std::to_string(index.size()) + ")";
    return to_py_text(text);
  });
}

// The class's whole method table: the basic methods, then each group's.
PyMethodDef* all_methods() {
  // Built once, on the first call, by the static initializer; later calls reuse the same vector.
  static std::vector<PyMethodDef> table = [] {
    // end - 1 leaves out kMethods' terminator, so the group entries follow directly and a single
    // terminator closes the whole table.
    std::vector<PyMethodDef> methods(std::begin(kMethods), std::end(kMethods) - 1);
    for (auto group :
         {graph_index_graph_methods(), graph_index_query_methods(), graph_index_memory_methods(),
          graph_index_content_methods(), graph_index_async_methods(), graph_index_vault_methods(),
          graph_index_live_methods(), graph_index_recall_methods(), graph_index_snapshot_methods()})
      methods.insert(methods.end(), group.begin(), group.end());
    // The group spans carry no terminator of their own, so this is the only one CPython finds.
    methods.push_back({nullptr, nullptr, 0, nullptr});
    return methods;
  }();
  // The vector is static and never grows after it is built, so this pointer stays valid for as
  // long as the class uses it.
  return table.data();
}

}  // namespace

PyObject* create_graph_index_class(PyObject* module) {
  return GraphIndexClass::create(module,
                                 {.name = "_lorewood.GraphIndex",
                                  .methods = all_methods(),
                                  .getsets = kGetSets,
                                  .slots = {{Py_tp_repr, reinterpret_cast<void*>(index_repr)},
                                            {Py_sq_length, reinterpret_cast<void*>(length)}}});
}

PyRef new_py_graph_index(GraphIndex index) { return GraphIndexClass::wrap(std::move(index)); }

PyRef open_py_graph_index(const std::string& root, const IndexOptions& options) {
  // The root string becomes a filesystem path here. When no options are passed, the header's
  // default {} applies.
  Result<GraphIndex> index = GraphIndex::open(std::filesystem::path(root), options);
  if (!index) return PyRef::steal(map_err(index.error()));
  return new_py_graph_index(std::move(*index));
}

}  // namespace lorewood::python
