// The Python class Node.
#include "node_class.h"

#include <string>

#include "errors.h"
#include "quoted_form.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// The reference points into the instance's storage and stays valid only while `self` is alive.
const Node& node_of(PyObject* self) { return NodeClass::value(self); }

// ---- Methods ----

PyObject* to_dict(PyObject* self, PyObject*) {
  // The keys are set in this order: id, type, source (left out entirely when unset, where the
  // property gives None), links, the extra frontmatter keys, and then body and relative_path.
  // After a failed set the builder ignores the rest, and finish returns an empty result.
  return guarded([&]() -> PyObject* {
    const Node& node = node_of(self);
    const NodeMetadata& meta = node.metadata;
    DictBuilder dict;
    dict.set("id", to_py_text(meta.id)).set("type", to_py_text(meta.node_type));
    if (meta.source) dict.set("source", to_py_text(*meta.source));
    dict.set("links", to_py_text_list(meta.links));
    // Because extra keys are set after the fixed ones, an extra key named "id", "type", "source"
    // or "links" replaces the node's own value at that key.
    for (const auto& [key, value] : meta.extra)
      dict.set(std::string_view(key), yaml_value_to_py(value));
    // An extra key "body" or "relative_path" keeps its place but ends with the
    // node's own value.
    dict.set("body", to_py_text(node.body)).set("relative_path", to_py_path(node.relative_path));
    return dict.finish().release();
  });
}

PyObject* to_markdown(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    // Rendering can fail, and any error is raised through map_err rather than returning partial
    // text.
    Result<std::string> text = node_of(self).to_markdown();
    if (!text) return map_err(text.error());
    return to_py_text(*text).release();
  });
}

PyMethodDef kMethods[] = {
    {"to_dict", to_dict, METH_NOARGS, "to_dict($self)\n--\n\n"},
    {"to_markdown", to_markdown, METH_NOARGS, "to_markdown($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// ---- Properties ----

PyObject* get_id(PyObject* self, void*) {
  return guarded([&] { return to_py_text(node_of(self).metadata.id).release(); });
}
PyObject* get_node_type(PyObject* self, void*) {
  return guarded([&] { return to_py_text(node_of(self).metadata.node_type).release(); });
}
PyObject* get_source(PyObject* self, void*) {
  // An unset source becomes None here, while to_dict leaves the key out.
  return guarded([&] { return to_py_optional_text(node_of(self).metadata.source).release(); });
}
PyObject* get_links(PyObject* self, void*) {
  return guarded([&] { return to_py_text_list(node_of(self).metadata.links).release(); });
}
PyObject* get_body(PyObject* self, void*) {
  return guarded([&] { return to_py_text(node_of(self).body).release(); });
}
PyObject* get_relative_path(PyObject* self, void*) {
  // The path is returned as display text, not as a path object.
  return guarded([&] { return to_py_path(node_of(self).relative_path).release(); });
}

PyGetSetDef kGetSets[] = {
    property("id", get_id),
    property("node_type", get_node_type),
    property("source", get_source),
    property("links", get_links),
    property("body", get_body),
    property("relative_path", get_relative_path),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Slots ----

PyObject* node_repr(PyObject* self) {
  // Both fields go through quoted_form, so an id written as a"b is shown as Node(id="a\"b", ...).
  return guarded([&]() -> PyObject* {
    const NodeMetadata& meta = node_of(self).metadata;
    const std::string text =
        "Node(id=" + quoted_form(meta.id) + ", type=" + quoted_form(meta.node_type) + ")";
    return to_py_text(text).release();
  });
}

}  // namespace

PyObject* create_node_class(PyObject* module) {
  return NodeClass::create(module, {.name = "_lorewood.Node",
                                    .methods = kMethods,
                                    .getsets = kGetSets,
                                    .slots = {{Py_tp_repr, reinterpret_cast<void*>(node_repr)}}});
}

PyRef new_py_node(Node node) { return NodeClass::wrap(std::move(node)); }

}  // namespace lorewood::python
