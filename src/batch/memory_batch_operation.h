// Memory batch operations: the edits a memory batch applies in order.
//
//   std::vector<MemoryBatchOperation> ops = {
//       memory_batch::Update{"a", "New body"},
//       memory_batch::Merge{"a", "b"},          // b is merged into a
//       memory_batch::Create{node},             // a new node, written by the batch
//       memory_batch::Delete{"c"},
//   };
//   applied_label(ops[1]);                      // "merge:b->a"
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "node/node.h"

namespace lorewood {
namespace memory_batch {

// Replace the node's body; metadata and path stay as the file holds them.
struct Update {
  std::string id;
  std::string body;
  bool operator==(const Update&) const = default;
};

// Mark the node suppressed; a reason (the empty one included) is recorded.
struct Suppress {
  std::string id;
  std::optional<std::string> reason;
  bool operator==(const Suppress&) const = default;
};

// Remove the node's suppression marks.
struct Unsuppress {
  std::string id;
  bool operator==(const Unsuppress&) const = default;
};

// Merge `source_id` into `target_id`; the source is deleted.
struct Merge {
  std::string target_id;
  std::string source_id;
  bool operator==(const Merge&) const = default;
};

// Create `node` (built as create_memory_node builds a memory node; its path is
// "<id>.md" under the root).
struct Create {
  Node node;
  const std::string& id() const { return node.metadata.id; }
  bool operator==(const Create& other) const {
    return node.metadata == other.node.metadata && node.body == other.node.body &&
           node.relative_path == other.node.relative_path;
  }
};

// Delete the node and its file.
struct Delete {
  std::string id;
  bool operator==(const Delete&) const = default;
};

}  // namespace memory_batch

using MemoryBatchOperation =
    std::variant<memory_batch::Update, memory_batch::Suppress, memory_batch::Unsuppress,
                 memory_batch::Merge, memory_batch::Create, memory_batch::Delete>;

// The label reported once the operation is applied: "update:{id}",
// "suppress:{id}", "unsuppress:{id}", "merge:{source}->{target}",
// "create:{id}" or "delete:{id}".
std::string applied_label(const MemoryBatchOperation& operation);

}  // namespace lorewood
