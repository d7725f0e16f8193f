// GraphIndex methods of the snapshot that lets an open skip reading every
// file: save_snapshot.
#include "graph_index_class.h"
#include "graph_index_methods.h"

namespace lorewood::python {
namespace {

PyObject* save_snapshot(PyObject* self, PyObject*) {
  return shared_index_call(self, [](const GraphIndex& index) -> PyRef {
    if (Status saved = index.save_snapshot(); !saved) return PyRef::steal(map_err(saved.error()));
    return PyRef::borrow(Py_None);
  });
}

const PyMethodDef kMethods[] = {
    {"save_snapshot", save_snapshot, METH_NOARGS,
     "save_snapshot($self)\n--\n\n"
     "Write what the index holds as the snapshot under the root's `.lorewood`\n"
     "directory, which an open with ``snapshot=True`` reads instead of every file."},
};

}  // namespace

std::span<const PyMethodDef> graph_index_snapshot_methods() { return kMethods; }

}  // namespace lorewood::python
