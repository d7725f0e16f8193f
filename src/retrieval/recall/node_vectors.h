// Storing node vectors, and finding the nodes that still need one.
//
//   LW_RETURN_IF_ERROR(store_node_vectors(index, "minilm", {{"alpha", values}, ...}));
//
//   std::vector<EmbeddingTask> tasks = nodes_to_embed(index, "minilm");
//   ... compute a vector for each task.text ...
//   Result<std::size_t> stored = store_embeddings(index, "minilm", tasks, vectors);
//
// A vector belongs to the text it was made from (embedding_text in
// retrieval/node_fields.h), identified by its hash: once the node's title or
// body changes, the vector is stale and recall ignores it; the next store
// leaves it out of the file. Every store rewrites the model's file whole
// (retrieval/vector_file.h) before the index takes the new vectors, so a
// failed write changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "error/lorewood_error.h"
#include "index/graph_index.h"

namespace lorewood {

struct NodeVector {
  std::string id;
  std::vector<float> values;
};

// Stores one vector per node for `model`, replacing earlier ones. Every id
// must be indexed (NodeNotFound for the first that is not) and every vector
// finite and of one length, that of the vectors already stored for the model
// (Index errors); nothing is stored unless all are.
Status store_node_vectors(GraphIndex& index, const std::string& model,
                          std::vector<NodeVector> vectors);

struct EmbeddingTask {
  std::string id;
  std::string text;
  std::uint64_t text_hash = 0;
};

// The nodes whose text has no current vector for `model`, ascending by id;
// nodes without text (no title, empty body) are left out.
std::vector<EmbeddingTask> nodes_to_embed(const GraphIndex& index, const std::string& model);

// Stores vectors[k] for tasks[k] where the node still holds the text that was
// embedded (others are skipped); returns how many were stored.
Result<std::size_t> store_embeddings(GraphIndex& index, const std::string& model,
                                     const std::vector<EmbeddingTask>& tasks,
                                     std::vector<std::vector<float>> vectors);

}  // namespace lorewood
