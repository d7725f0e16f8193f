/*
 * Turns a batch operation into the label reported once it is applied, by visiting the variant with
 * LabelOf, which has one overload per alternative. A merge names its source before its target, so
 * Merge{"a", "b"} yields "merge:b->a".
 */
#include "batch/memory_batch_operation.h"

namespace lorewood {
namespace {

struct LabelOf {
  std::string operator()(const memory_batch::Update& op) const { return "update:" + op.id; }
  std::string operator()(const memory_batch::Suppress& op) const { return "suppress:" + op.id; }
  std::string operator()(const memory_batch::Unsuppress& op) const { return "unsuppress:" + op.id; }
  std::string operator()(const memory_batch::Merge& op) const {
    return "merge:" + op.source_id + "->" + op.target_id;
  }
  // Create has no id field of its own; id() reads it from the node's metadata.
  std::string operator()(const memory_batch::Create& op) const { return "create:" + op.id(); }
  std::string operator()(const memory_batch::Delete& op) const { return "delete:" + op.id; }
};

}  // namespace

std::string applied_label(const MemoryBatchOperation& operation) {
  return std::visit(LabelOf{}, operation);
}

}  // namespace lorewood
