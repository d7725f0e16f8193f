// GraphIndex methods that keep an open index current with its files: refresh.
#include <string>
#include <vector>

#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

PyRef problem_list(const std::vector<ScanProblem>& problems) {
  return to_py_list(problems, [](const ScanProblem& problem) {
    DictBuilder dict;
    dict.set("path", to_py_path(problem.relative_path)).set("message", to_py_text(problem.message));
    return dict.finish();
  });
}

PyObject* refresh(PyObject* self, PyObject*) {
  return detail::index_call_noargs<ExclusiveBorrow, GraphIndex>(
      self, [](GraphIndex& index) -> PyRef {
        Result<RefreshReport> report = index.refresh();
        if (!report) return PyRef::steal(map_err(report.error()));
        DictBuilder dict;
        dict.set("added", to_py_text_list(report->added))
            .set("changed", to_py_text_list(report->changed))
            .set("removed", to_py_text_list(report->removed))
            .set("failed", problem_list(report->failed))
            .set("problems", problem_list(index.problems()));
        return dict.finish();
      });
}

const PyMethodDef kMethods[] = {
    {"refresh", refresh, METH_NOARGS,
     "refresh($self)\n--\n\n"
     "Bring the index in line with the files under the root: files whose size,\n"
     "times or inode changed are read again, new files are added, entries of\n"
     "removed files are dropped. Returns the ids added, changed and removed,\n"
     "the files that failed and the index's problems."},
};

}  // namespace

std::span<const PyMethodDef> graph_index_live_methods() { return kMethods; }

}  // namespace lorewood::python
