/*
 * Keeps a GraphIndex's stored embedding vectors in step with its nodes' texts. nodes_to_embed
 * lists the nodes whose current embedding-text hash has no matching stored row, along with their
 * texts. The caller embeds those texts and hands the results to store_embeddings. It drops vectors
 * whose node changed meanwhile and passes the rest to store_node_vectors. That function checks
 * them, keeps only stored rows whose hash still matches their node, and adds the new rows. It
 * writes the model to disk before publishing it to the index.
 */
#include "retrieval/recall/node_vectors.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "retrieval/node_fields.h"
#include "retrieval/vector_file.h"

namespace lorewood {

namespace {

// The NodeText views the entry's parts, so it is valid only while the entry lives.
NodeText node_text(const std::string& id, const NodeIndexEntry& entry) {
  return NodeText{id,
                  entry.metadata,
                  *entry.body,
                  entry.wikilinks,
                  entry.search.folded_tags,
                  entry.search.suppressed};
}

// The hash of the text the indexed node holds now, or nullopt when it is gone.
std::optional<std::uint64_t> current_hash(const GraphIndex& index, std::string_view id) {
  auto found = index.entries().find(id);
  if (found == index.entries().end()) return std::nullopt;
  const auto& [key, entry] = *found;
  return embedding_text_hash(node_text(key, entry));
}

Status check_vectors(const GraphIndex& index, const std::string& model,
                     const std::vector<NodeVector>& vectors, std::uint32_t dimension) {
  // The checks stop at the first failing vector: empty model name, unknown node, wrong length or
  // non-finite value.
  if (model.empty()) return fail(LorewoodError::index("a vector model needs a name"));
  for (const NodeVector& vector : vectors) {
    if (!index.contains(vector.id)) return fail(LorewoodError::node_not_found(vector.id));
    if (vector.values.size() != dimension) {
      return fail(LorewoodError::index(
          "vector of node `" + vector.id + "` has " + std::to_string(vector.values.size()) +
          " values; vectors of model `" + model + "` have " + std::to_string(dimension)));
    }
    // A NaN or infinity would carry into the row's norm and scale in ModelVectors::set.
    if (!std::all_of(vector.values.begin(), vector.values.end(),
                     [](float v) { return std::isfinite(v); }))
      return fail(LorewoodError::index("vector of node `" + vector.id + "` is not finite"));
  }
  return {};
}

}  // namespace

Status store_node_vectors(GraphIndex& index, const std::string& model,
                          std::vector<NodeVector> vectors) {
  // An empty batch succeeds without touching the stored model or the disk.
  if (vectors.empty()) return {};
  std::shared_ptr<const ModelVectors> stored = index.derived().vectors(index, model);
  // A model with rows fixes the dimension. Otherwise the first new vector sets it, so a first
  // vector of 384 values makes every other one need 384.
  const auto dimension = stored && stored->row_count() > 0
                             ? stored->dimension()
                             : static_cast<std::uint32_t>(vectors.front().values.size());
  if (dimension == 0) return fail(LorewoodError::index("a vector needs at least one value"));
  LW_RETURN_IF_ERROR(check_vectors(index, model, vectors, dimension));
  // The rows that still belong to their node's text, then the new ones.
  ModelVectors next(model, dimension);
  if (stored) {
    // Rows whose node is gone get nullopt, which never equals a hash, so they are dropped along
    // with rows whose text changed.
    next = stored->filtered([&](std::uint32_t row) {
      return current_hash(index, stored->id(row)) == stored->text_hash(row);
    });
  }
  for (const NodeVector& vector : vectors)
    next.set(vector.id, vector.values, *current_hash(index, vector.id));
  // The file is written first, so a failed write leaves the published vectors unchanged.
  LW_RETURN_IF_ERROR(write_model_vectors(index.root_path(), next));
  index.derived_to_change().set_vectors(std::make_shared<const ModelVectors>(std::move(next)));
  return {};
}

std::vector<EmbeddingTask> nodes_to_embed(const GraphIndex& index, const std::string& model) {
  const std::shared_ptr<const ModelVectors> stored = index.derived().vectors(index, model);
  std::vector<EmbeddingTask> tasks;
  for (const std::string& id : index.sorted_ids()) {
    const NodeIndexEntry& entry = *index.entry(id);
    const NodeText node = node_text(id, entry);
    // The hash is taken before the empty check, so a node with no text is skipped without a task.
    const std::uint64_t hash = embedding_text_hash(node);
    if (stored) {
      if (std::optional<std::uint32_t> row = stored->row_of(id);
          row && stored->text_hash(*row) == hash)
        continue;
    }
    std::string text = embedding_text(node);
    if (text.empty()) continue;
    tasks.push_back({id, std::move(text), hash});
  }
  return tasks;
}

Result<std::size_t> store_embeddings(GraphIndex& index, const std::string& model,
                                     const std::vector<EmbeddingTask>& tasks,
                                     std::vector<std::vector<float>> vectors) {
  std::vector<NodeVector> current;
  // Tasks and vectors are paired by position, and surplus items on either side are ignored.
  for (std::size_t k = 0; k < tasks.size() && k < vectors.size(); ++k)
    if (current_hash(index, tasks[k].id) == tasks[k].text_hash)
      current.push_back({tasks[k].id, std::move(vectors[k])});
  const std::size_t count = current.size();
  LW_RETURN_IF_ERROR(store_node_vectors(index, model, std::move(current)));
  return count;
}

}  // namespace lorewood
