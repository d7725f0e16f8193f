#include "batch/memory_batch_validate.h"

#include "error/display_path.h"
#include "platform/seeded_hash.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

// Which ids are live at each step of the batch: those of the index, less the
// ones merged away or deleted, plus the ones created; and which paths they hold.
class BatchChecker {
 public:
  explicit BatchChecker(const GraphIndex& index) : index_(index) {}

  Status operator()(const memory_batch::Update& op) { return require_live(op.id); }
  Status operator()(const memory_batch::Suppress& op) { return require_live(op.id); }
  Status operator()(const memory_batch::Unsuppress& op) { return require_live(op.id); }
  Status operator()(const memory_batch::Merge& op) {
    if (op.target_id == op.source_id)
      return fail(LorewoodError::index("cannot merge a node into itself"));
    LW_RETURN_IF_ERROR(require_live(op.target_id));
    LW_RETURN_IF_ERROR(require_live(op.source_id));
    remove(op.source_id);
    return {};
  }
  Status operator()(const memory_batch::Delete& op) {
    LW_RETURN_IF_ERROR(require_live(op.id));
    remove(op.id);
    return {};
  }
  Status operator()(const memory_batch::Create& op) {
    const std::filesystem::path& path = op.node.relative_path;
    LW_RETURN_IF_ERROR(validate_relative_node_path(path));
    if (const std::filesystem::path* held = live_path(op.id()))
      return fail(LorewoodError::node_exists(op.id(), *held));
    if (path_taken(path))
      return fail(LorewoodError::index("a node already exists at path " + display_path(path)));
    created_.insert_or_assign(op.id(), path);
    created_paths_.insert(relative_path_key(path));
    return {};
  }

 private:
  // The path of a live id, or nullptr when the id is not live.
  const std::filesystem::path* live_path(const std::string& id) const {
    if (auto made = created_.find(id); made != created_.end()) return &made->second;
    if (gone_.contains(id)) return nullptr;
    const NodeIndexEntry* entry = index_.entry(id);
    return entry ? &entry->relative_path : nullptr;
  }

  Status require_live(const std::string& id) const {
    if (live_path(id) == nullptr) return fail(LorewoodError::node_not_found(id));
    return {};
  }

  // The id leaves the graph (merged away or deleted), freeing its path.
  void remove(const std::string& id) {
    if (auto made = created_.find(id); made != created_.end()) {
      created_paths_.erase(relative_path_key(made->second));
      created_.erase(made);
      return;
    }
    gone_.insert(id);
  }

  // Whether a live node holds the path (an indexed node that left the graph
  // earlier in the batch no longer does).
  bool path_taken(const std::filesystem::path& path) const {
    if (created_paths_.contains(relative_path_key(path))) return true;
    const std::string* held = index_.id_at_path(path);
    return held != nullptr && !gone_.contains(*held);
  }

  const GraphIndex& index_;
  TextSet gone_;                            // indexed ids merged away or deleted
  TextMap<std::filesystem::path> created_;  // created ids still live, and their paths
  TextSet created_paths_;                   // their path keys
};

}  // namespace

Status validate_memory_batch(const GraphIndex& index,
                             std::span<const MemoryBatchOperation> operations) {
  BatchChecker checker(index);
  for (const MemoryBatchOperation& op : operations) LW_RETURN_IF_ERROR(std::visit(checker, op));
  return {};
}

}  // namespace lorewood
