// Vectors from Python: sequences of numbers, and dicts of them by node id.
//
//   std::vector<float> vector;
//   if (!float_vector_from_py(object, "query_vector", vector)) return nullptr;
//
// A vector is a list, a tuple, a registered collections.abc.Sequence, or an
// array-like object with `tolist()` (a NumPy array), of floats in the sense of
// the argument rules (float, int or __float__). Errors: TypeError
// "argument '<param>': ..." naming the first item that is not a number.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "python_api.h"

namespace lorewood::python {

bool float_vector_from_py(PyObject* object, const char* param, std::vector<float>& out);

// A dict (subclasses included) of str to vectors, in dict order.
bool vector_dict_from_py(PyObject* object, const char* param,
                         std::vector<std::pair<std::string, std::vector<float>>>& out);

}  // namespace lorewood::python
