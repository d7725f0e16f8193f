#include "batch/memory_batch_apply.h"

#include "batch/journal.h"
#include "batch/memory_batch_validate.h"
#include "platform/contained_path.h"
#include "platform/scope_guard.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

// Applies one operation through the index mutations.
struct Applier {
  GraphIndex& index;

  Status operator()(const memory_batch::Update& op) const {
    // Read again: an earlier operation of the batch may have changed the node.
    LW_ASSIGN_OR_RETURN(Node node, index.read_node(op.id));
    node.body = op.body;
    return index.update_node(std::move(node));
  }
  Status operator()(const memory_batch::Suppress& op) const {
    return index.suppress_node(op.id, op.reason);
  }
  Status operator()(const memory_batch::Unsuppress& op) const {
    return index.unsuppress_node(op.id);
  }
  Status operator()(const memory_batch::Merge& op) const {
    return index.merge_nodes(op.target_id, op.source_id);
  }
  Status operator()(const memory_batch::Create& op) const {
    LW_RETURN_IF_ERROR(index.create_node(op.node));
    return {};
  }
  Status operator()(const memory_batch::Delete& op) const { return index.delete_node(op.id); }
};

// Puts the touched nodes back after a failed operation and reloads the index.
// Returns the error that the batch reports: the restore's or the rescan's when
// they fail, otherwise `failure`. A failed restore leaves the batch directory
// (manifest included) for recovery at the next open.
LorewoodError roll_back(GraphIndex& index, const PreparedBatch& batch, LorewoodError failure) {
  if (Status restored = restore_journal(index.root_path(), batch.dir); !restored)
    return std::move(restored.error());
  if (Status rescanned = index.rescan(); !rescanned) return std::move(rescanned.error());
  return failure;
}

// The roll back of a batch left by an exception: whatever it achieves, the
// exception goes on; what it cannot restore, the next open does.
void roll_back_on_unwind(GraphIndex& index, const PreparedBatch& batch) noexcept {
  try {
    if (restore_journal(index.root_path(), batch.dir)) (void)index.rescan();
  } catch (...) {
  }
}

// The nodes the batch creates where no pre-batch node's backup covers the
// path (a node deleted and created again at its own path is restored from its
// backup), each path once. Their paths must hold nothing yet: a file there
// (one the index does not know) fails with NodeExists before anything is
// written, so that a rollback never takes away a file the batch did not make.
Result<std::vector<CreatedNode>> created_nodes(const GraphIndex& index,
                                               std::span<const MemoryBatchOperation> operations,
                                               const std::map<std::string, Node>& pre_batch) {
  TextSet covered;
  for (const auto& [id, node] : pre_batch) covered.insert(relative_path_key(node.relative_path));
  std::vector<CreatedNode> created;
  for (const MemoryBatchOperation& op : operations) {
    const auto* create = std::get_if<memory_batch::Create>(&op);
    if (create == nullptr) continue;
    const std::filesystem::path& path = create->node.relative_path;
    if (!covered.insert(relative_path_key(path)).second) continue;
    auto present = platform::exists_under(index.root_path(), path);
    if (!present && platform::is_link_out_of_root(present.error()))
      return fail(LorewoodError::node_write(index.root_path() / path, present.error()));
    if (present.value_or(false)) return fail(LorewoodError::node_exists(create->id(), path));
    created.push_back({create->id(), path});
  }
  return created;
}

}  // namespace

std::set<std::string> touched_ids(std::span<const MemoryBatchOperation> operations) {
  struct Collect {
    std::set<std::string>& ids;
    void operator()(const memory_batch::Update& op) const { ids.insert(op.id); }
    void operator()(const memory_batch::Suppress& op) const { ids.insert(op.id); }
    void operator()(const memory_batch::Unsuppress& op) const { ids.insert(op.id); }
    void operator()(const memory_batch::Merge& op) const {
      ids.insert(op.target_id);
      ids.insert(op.source_id);
    }
    void operator()(const memory_batch::Create& op) const { ids.insert(op.id()); }
    void operator()(const memory_batch::Delete& op) const { ids.insert(op.id); }
  };
  std::set<std::string> ids;
  for (const MemoryBatchOperation& op : operations) std::visit(Collect{ids}, op);
  return ids;
}

Result<std::map<std::string, Node>> snapshots(const GraphIndex& index,
                                              const std::set<std::string>& ids) {
  std::map<std::string, Node> nodes;
  for (const std::string& id : ids) {
    LW_ASSIGN_OR_RETURN(Node node, index.read_node(id));
    nodes.emplace_hint(nodes.end(), id, std::move(node));
  }
  return nodes;
}

Result<std::vector<std::string>> apply_memory_batch(
    GraphIndex& index, std::span<const MemoryBatchOperation> operations) {
  LW_RETURN_IF_ERROR(validate_memory_batch(index, operations));
  std::set<std::string> existing = touched_ids(operations);
  std::erase_if(existing, [&](const std::string& id) { return !index.contains(id); });
  using NodeMap = std::map<std::string, Node>;
  LW_ASSIGN_OR_RETURN(NodeMap pre_batch, snapshots(index, existing));
  LW_ASSIGN_OR_RETURN(std::vector<CreatedNode> created,
                      created_nodes(index, operations, pre_batch));
  // `batch.lock` stays held until this function returns, after the batch
  // directory is gone (or left behind for recovery).
  LW_ASSIGN_OR_RETURN(PreparedBatch batch,
                      write_batch_journal(index.root_path(), pre_batch, created));
  pre_batch.clear();

  // From here on, leaving early in any way (an exception such as running out
  // of memory included) rolls the files back at once, not at the next open.
  platform::ScopeGuard undo([&]() noexcept { roll_back_on_unwind(index, batch); });
  std::vector<std::string> labels;
  labels.reserve(operations.size());
  const Applier apply{index};
  for (const MemoryBatchOperation& op : operations) {
    if (Status applied = std::visit(apply, op); !applied) {
      LorewoodError reported = roll_back(index, batch, std::move(applied.error()));
      undo.dismiss();
      return fail(std::move(reported));
    }
    labels.push_back(applied_label(op));
  }
  // Committed: from the manifest's removal on, a crash keeps the batch.
  undo.dismiss();
  LW_RETURN_IF_ERROR(finish_batch(batch.dir));
  return labels;
}

}  // namespace lorewood
