// GraphIndex methods that return awaitables: traverse_async and
// read_node_async. Each converts its arguments on the calling thread, copies
// the index (a snapshot sharing the bodies) under a shared borrow, releases
// the borrow and only then starts the awaitable, whose creation runs Python
// code (the loop's create_future) during which another thread may change the
// index. The core call runs on the copy in the worker pool.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "async_bridge.h"
#include "graph/traversal.h"
#include "graph_index_class.h"
#include "graph_index_methods.h"
#include "node_class.h"
#include "quoted_form.h"
#include "traversal_result_class.h"

namespace lorewood::python {
namespace {

constexpr Signature kTraverseAsync{"GraphIndex.traverse_async", arg::text("from_id"),
                                   arg::uint32("depth", 2), arg::text("order", "bfs")};
constexpr Signature kReadNodeAsync{"GraphIndex.read_node_async", arg::text("node_id")};

// Binds and converts the arguments and runs `prepare(index, values...)` under
// a shared borrow; `prepare` returns the work (holding its copy of the index),
// or nullopt with an exception set. The awaitable starts after the borrow is
// released.
template <typename Sig, typename Prepare>
PyObject* awaitable_index_call(PyObject* self, const Sig& signature, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames, Prepare&& prepare) {
  return guarded([&]() -> PyObject* {
    std::optional<BlockingWork> work;
    {
      auto bound = signature.bind(args, nargs, kwnames);
      if (!bound) return nullptr;
      GraphIndexCell& cell = GraphIndexClass::value(self);
      SharedBorrow borrow(cell.borrow);
      if (!borrow) return nullptr;
      auto values = signature.convert(*bound);
      if (!values) return nullptr;
      const GraphIndex& index = cell.index;
      work = std::apply([&](auto&... v) { return prepare(index, v...); }, *values);
      if (!work) return nullptr;
    }
    return start_awaitable(std::move(*work));
  });
}

PyObject* traverse_async(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return awaitable_index_call(
      self, kTraverseAsync, args, nargs, kwnames,
      [](const GraphIndex& index, std::string& from_id, std::uint32_t depth,
         const std::string& order_text) -> std::optional<BlockingWork> {
        std::optional<TraversalOrder> order = parse_order_or_raise(order_text);
        if (!order) return std::nullopt;
        return BlockingWork(
            [snapshot = index, from_id = std::move(from_id), depth, order = *order]() {
              return deliver(lorewood::traverse(snapshot, from_id, depth, order),
                             new_py_traversal_result);
            });
      });
}

PyObject* read_node_async(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return awaitable_index_call(
      self, kReadNodeAsync, args, nargs, kwnames,
      [](const GraphIndex& index, std::string& node_id) -> std::optional<BlockingWork> {
        return BlockingWork([snapshot = index, node_id = std::move(node_id)]() {
          return deliver(snapshot.read_node(node_id), new_py_node);
        });
      });
}

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

const PyMethodDef kMethods[] = {
    {"traverse_async", fastcall(traverse_async), kFast,
     "traverse_async($self, from_id, depth=2, order=\"bfs\")\n--\n\n"},
    {"read_node_async", fastcall(read_node_async), kFast,
     "read_node_async($self, node_id)\n--\n\n"},
};

}  // namespace

std::span<const PyMethodDef> graph_index_async_methods() { return kMethods; }

}  // namespace lorewood::python
