// The Python class TraversalNode.
#include "traversal_node_class.h"

#include "errors.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// Each getter below reads the node through this helper, converts one field to a new Python object
// and hands that reference to the interpreter with release. A converter's null result passes
// straight through as the getter's failure return.
const TraversalNode& node_of(PyObject* self) { return TraversalNodeClass::value(self); }

PyObject* get_id(PyObject* self, void*) {
  return guarded([&] { return to_py_text(node_of(self).id).release(); });
}
PyObject* get_depth(PyObject* self, void*) {
  return guarded([&] { return to_py_uint(node_of(self).depth).release(); });
}
PyObject* get_path(PyObject* self, void*) {
  return guarded([&] { return to_py_text_list(node_of(self).path).release(); });
}

// CPython stops reading a getter table at its first all-null entry, so the terminator must stay
// last.
PyGetSetDef kGetSets[] = {
    property("id", get_id),
    property("depth", get_depth),
    property("path", get_path),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyObject* create_traversal_node_class(PyObject* module) {
  return TraversalNodeClass::create(module,
                                    {.name = "_lorewood.TraversalNode", .getsets = kGetSets});
}

}  // namespace lorewood::python
