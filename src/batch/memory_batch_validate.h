// Checking a memory batch against the index before anything is written.
//
//   Status checked = validate_memory_batch(index, operations);
//
// One pass in list order over the in-memory index only (no file is read or
// written). An id merged away or deleted earlier in the batch counts as absent
// from then on, and an id created earlier as present; suppression plays no
// part. So a created node can be edited, merged (either way) and deleted later
// in the same batch, and a deleted or merged-away id can be created again.
#pragma once

#include <span>

#include "batch/memory_batch_operation.h"
#include "error/lorewood_error.h"
#include "index/graph_index.h"

namespace lorewood {

// NodeNotFound for the first id that is absent (or merged away, or deleted);
// Index "cannot merge a node into itself" for a merge of an id with itself
// (checked before existence). A create is refused by the node path rule, with
// NodeExists when its id is present (indexed, or created earlier in the
// batch), and with Index "a node already exists at path {}" when a present
// node holds its path.
Status validate_memory_batch(const GraphIndex& index,
                             std::span<const MemoryBatchOperation> operations);

}  // namespace lorewood
