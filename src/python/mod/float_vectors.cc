/*
 * Converts Python objects into float vectors and into str-keyed dicts of them, returning false
 * with a Python exception set on failure. float_vector_from_py tries a list first, then the list
 * from an object's tolist(), then iterates any non-text sequence. Each item passes through
 * item_to_float, which names the item's position in a TypeError. vector_dict_from_py walks a copy
 * of a dict's items and converts each value the same way.
 */
#include "float_vectors.h"

#include "args.h"
#include "py_ref.h"

namespace lorewood::python {

namespace {

bool item_to_float(PyObject* item, const char* param, std::size_t position, float& out) {
  double value = PyFloat_AsDouble(item);  // float, int or __float__
  // A result of -1.0 is a failure only when an exception is also set, since -1.0 is a valid value.
  if (value == -1.0 && PyErr_Occurred()) {
    // Only TypeError is reworded; other errors, such as one raised inside __float__, pass through
    // unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
    const std::string got = type_name_of(item);
    PyErr_Format(PyExc_TypeError, "argument '%s': item %zu is %s, expected a float", param,
                 position, got.c_str());
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

bool list_to_floats(PyObject* list, const char* param, std::vector<float>& out) {
  const Py_ssize_t count = PyList_Size(list);
  if (count < 0) return false;
  // Sized up front and filled by index, so on failure `out` holds converted items followed by
  // zeros.
  out.resize(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyList_GetItem(list, i);  // borrowed
    if (item == nullptr || !item_to_float(item, param, static_cast<std::size_t>(i), out[i]))
      return false;
  }
  return true;
}

}  // namespace

bool float_vector_from_py(PyObject* object, const char* param, std::vector<float>& out) {
  if (PyList_Check(object)) return list_to_floats(object, param, out);
  // str and bytes are skipped here so that they reach the sequence check below and are refused.
  if (!PyUnicode_Check(object) && !PyBytes_Check(object) &&
      PyObject_HasAttrString(object, "tolist")) {
    PyRef list = PyRef::steal(PyObject_CallMethod(object, "tolist", nullptr));
    if (!list) return false;
    // If tolist() returns something other than a list, the original object goes on to the sequence
    // check.
    if (PyList_Check(list.get())) return list_to_floats(list.get(), param, out);
  }
  const int is_sequence = is_sequence_not_text(object);
  if (is_sequence < 0) return false;
  if (is_sequence == 0) {
    raise_argument_type_error(param, "a sequence of floats", object);
    return false;
  }
  PyRef iterator = PyRef::steal(PyObject_GetIter(object));
  if (!iterator) return false;
  out.clear();
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get())))
    if (!item_to_float(item.get(), param, out.size(), out.emplace_back())) return false;
  // PyIter_Next returns null both at the end and on error, so the error indicator tells them
  // apart.
  return !PyErr_Occurred();
}

bool vector_dict_from_py(PyObject* object, const char* param,
                         std::vector<std::pair<std::string, std::vector<float>>>& out) {
  if (!PyDict_Check(object)) {
    raise_argument_type_error(param, "a dict of str to sequences of floats", object);
    return false;
  }
  // A snapshot of the items: converting a value may run Python code.
  PyRef items = PyRef::steal(PyDict_Items(object));
  if (!items) return false;
  const Py_ssize_t count = PyList_Size(items.get());
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = PyList_GetItem(items.get(), i);  // borrowed, kept by `items`
    PyObject* key = PyTuple_GetItem(pair, 0);
    PyObject* value = PyTuple_GetItem(pair, 1);
    if (key == nullptr || value == nullptr) return false;
    if (!PyUnicode_Check(key)) {
      const std::string got = type_name_of(key);
      PyErr_Format(PyExc_TypeError, "argument '%s': key is %s, expected str", param, got.c_str());
      return false;
    }
    // The entry is appended before conversion, so a failing key or value leaves a partial entry in
    // `out`.
    auto& entry = out.emplace_back();
    if (!text_from_py(key, param, entry.first)) return false;
    if (!float_vector_from_py(value, param, entry.second)) return false;
  }
  return true;
}

}  // namespace lorewood::python
