// The Python class ResolvedConfig.
#include "resolved_config_class.h"

#include <string>

#include "error/display_path.h"
#include "errors.h"
#include "graph_index_class.h"
#include "lakehouse_reader_class.h"
#include "quoted_form.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

// The reference points into the instance's storage and stays valid while `self` is alive.
const ResolvedConfig& config_of(PyObject* self) { return ResolvedConfigClass::value(self); }

PyObject* open_index(PyObject* self, PyObject*) {
  return guarded([&] {
    const ResolvedConfig& config = config_of(self);
    // Opens the index at the resolved root with the index section of this config, unlike the
    // module-level open_index, which takes only a path.
    return open_py_graph_index(config.root_path.native(), config.config.index).release();
  });
}

PyObject* open_lakehouse_reader(PyObject* self, PyObject*) {
  return guarded([&] {
    // Each call builds a new reader from the whole resolved config, so two calls give readers with
    // separate caches and locks.
    return new_py_lakehouse_reader(LakehouseReader::from_config(config_of(self))).release();
  });
}

PyMethodDef kMethods[] = {
    {"open_index", open_index, METH_NOARGS, "open_index($self)\n--\n\n"},
    {"open_lakehouse_reader", open_lakehouse_reader, METH_NOARGS,
     "open_lakehouse_reader($self)\n--\n\n"
     "Open a :class:`LakehouseReader` configured from this config.\n"
     "\n"
     "In ``\"local\"`` mode the reader simply returns markdown bodies.\n"
     "In ``\"lakehouse\"`` mode it resolves ``source`` URIs against remote sources."},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* get_root_path(PyObject* self, void*) {
  return guarded([&] { return to_py_path(config_of(self).root_path).release(); });
}
PyObject* get_config_path(PyObject* self, void*) {
  return guarded([&] { return to_py_path(config_of(self).config_path).release(); });
}
PyObject* get_storage_mode(PyObject* self, void*) {
  // The mode is given as its name text, the same text that repr shows.
  return guarded(
      [&] { return to_py_text(storage_mode_name(config_of(self).storage_mode())).release(); });
}

PyGetSetDef kGetSets[] = {
    property("root_path", get_root_path),
    property("config_path", get_config_path),
    property("storage_mode", get_storage_mode),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Both the root path, in display form, and the mode name are quoted and escaped, giving text of
// the form ResolvedConfig(root_path="...", storage_mode="...").
PyObject* config_repr(PyObject* self) {
  return guarded([&]() -> PyObject* {
    const ResolvedConfig& config = config_of(self);
    const std::string text =
        "ResolvedConfig(root_path=" + quoted_form(display_path(config.root_path)) +
        ", storage_mode=" + quoted_form(std::string(storage_mode_name(config.storage_mode()))) +
        ")";
    return to_py_text(text).release();
  });
}

}  // namespace

PyObject* create_resolved_config_class(PyObject* module) {
  return ResolvedConfigClass::create(
      module, {.name = "_lorewood.ResolvedConfig",
               .methods = kMethods,
               .getsets = kGetSets,
               .slots = {{Py_tp_repr, reinterpret_cast<void*>(config_repr)}}});
}

// The config is moved into the new instance, which then holds its own copy for all later property
// reads.
PyRef new_py_resolved_config(ResolvedConfig config) {
  return ResolvedConfigClass::wrap(std::move(config));
}

}  // namespace lorewood::python
