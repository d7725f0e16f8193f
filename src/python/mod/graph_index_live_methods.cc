// GraphIndex methods that keep an open index current with its files:
// refresh, refresh_files.
#include <filesystem>
#include <string>
#include <vector>

#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "to_python.h"

namespace lorewood::python {
namespace {

PyRef problem_list(const std::vector<ScanProblem>& problems) {
  // Each ScanProblem becomes a dict with "path" (its relative path) and "message".
  return to_py_list(problems, [](const ScanProblem& problem) {
    DictBuilder dict;
    dict.set("path", to_py_path(problem.relative_path)).set("message", to_py_text(problem.message));
    return dict.finish();
  });
}

PyRef report_dict(const GraphIndex& index, const Result<RefreshReport>& report) {
  // A failed refresh raises through map_err and builds no report.
  if (!report) return PyRef::steal(map_err(report.error()));
  DictBuilder dict;
  dict.set("added", to_py_text_list(report->added))
      .set("changed", to_py_text_list(report->changed))
      .set("removed", to_py_text_list(report->removed))
      .set("failed", problem_list(report->failed))
      .set("problems", problem_list(index.problems()));
  return dict.finish();
}

PyObject* refresh(PyObject* self, PyObject*) {
  // There is no exclusive no-argument wrapper in the class header, so the detail helper is called
  // with ExclusiveBorrow directly.
  return detail::index_call_noargs<ExclusiveBorrow, GraphIndex>(
      self, [](GraphIndex& index) -> PyRef { return report_dict(index, index.refresh()); });
}

constexpr Signature kRefreshFiles{"GraphIndex.refresh_files", arg::text_list("paths")};

PyObject* refresh_files(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return exclusive_index_call(
      self, kRefreshFiles, args, nargs, kwnames,
      [](GraphIndex& index, const std::vector<std::string>& paths) -> PyRef {
        std::vector<std::filesystem::path> files;
        files.reserve(paths.size());
        // All paths are checked before any refresh runs, so one bad path anywhere in the list
        // leaves the index untouched.
        for (const std::string& path : paths) {
          // The system would cut the path at its first NUL.
          if (path.find('\0') != std::string::npos) {
            PyErr_SetString(PyExc_ValueError, "embedded null byte");
            // The ValueError set just above travels back through the empty PyRef.
            return PyRef();
          }
          files.emplace_back(path);
        }
        // Gets the same report shape as refresh(), including the index-wide "problems".
        return report_dict(index, index.refresh_files(files));
      });
}

const PyMethodDef kMethods[] = {
    {"refresh", refresh, METH_NOARGS,
     "refresh($self)\n--\n\n"
     "Bring the index in line with the files under the root: files whose size,\n"
     "times or inode changed are read again, new files are added, entries of\n"
     "removed files are dropped. Returns the ids added, changed and removed,\n"
     "the files that failed and the index's problems."},
    {"refresh_files", fastcall(refresh_files), METH_FASTCALL | METH_KEYWORDS,
     "refresh_files($self, paths)\n--\n\n"
     "Do what refresh() does for these files only (paths relative to the root,\n"
     "or absolute under it), as a watcher that knows what changed would: each\n"
     "is read again when its stamp changed, added when new, dropped when gone.\n"
     "Returns the same report as refresh()."},
};

}  // namespace

std::span<const PyMethodDef> graph_index_live_methods() { return kMethods; }

}  // namespace lorewood::python
