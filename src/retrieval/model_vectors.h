// The vectors that callers stored for one embedding model: a row per node id,
// each with the hash of the text it was made from (node_fields.h), all of one
// dimension.
//
//   ModelVectors vectors("minilm", 384);
//   vectors.set("alpha", values, embedding_text_hash(node));
//   std::vector<float> scores;
//   vectors.similarities(query, scores);     // cosine similarity per row
//
// Rows are L2-normalised and kept as 8-bit integers with a scale per row (a
// quarter of the memory of floats; similarities move by well under 0.01).
// The query stays precise: it is scaled to 16-bit integers, so that a row
// costs one pass of integer multiply-adds, which the compiler vectorises.
// A row stays when its node changes or goes; readers check the text hash and
// skip rows that no longer match their node (`filtered` drops them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/doc_slots.h"

namespace lorewood {

class ModelVectors {
 public:
  ModelVectors(std::string model, std::uint32_t dimension)
      : model_(std::move(model)), dimension_(dimension) {}

  const std::string& model() const { return model_; }
  std::uint32_t dimension() const { return dimension_; }
  std::uint32_t row_count() const { return static_cast<std::uint32_t>(hashes_.size()); }
  std::string_view id(std::uint32_t row) const {
    return std::string_view(id_bytes_).substr(id_begins_[row],
                                              id_begins_[row + 1] - id_begins_[row]);
  }
  std::uint64_t text_hash(std::uint32_t row) const { return hashes_[row]; }
  std::optional<std::uint32_t> row_of(std::string_view id) const {
    return slots_.find(id, IdOf{this});
  }

  // Sets the row of `id` (values.size() must be the dimension). A vector of
  // zeros stays zero (similarity 0 with everything).
  void set(std::string_view id, std::span<const float> values, std::uint64_t text_hash);
  // Sets a row from its stored form (as `quantized` and `scale` give it).
  void set_stored(std::string_view id, std::span<const std::int8_t> values, float scale,
                  std::uint64_t text_hash);

  // The similarity of every row to `query` (of the model's dimension; need
  // not be normalised), written to `out` by row: the cosine, about.
  void similarities(std::span<const float> query, std::vector<float>& out) const;

  // The model with only the rows for which keep(row) is true.
  template <typename Keep>
  ModelVectors filtered(const Keep& keep) const {
    ModelVectors kept(model_, dimension_);
    for (std::uint32_t row = 0; row < row_count(); ++row)
      if (keep(row)) kept.set_stored(id(row), quantized(row), scales_[row], hashes_[row]);
    return kept;
  }

  std::span<const std::int8_t> quantized(std::uint32_t row) const {
    return std::span(values_).subspan(std::size_t{row} * dimension_, dimension_);
  }
  float scale(std::uint32_t row) const { return scales_[row]; }
  std::size_t memory_bytes() const;

 private:
  struct IdOf {
    const ModelVectors* vectors;
    std::string_view operator()(std::uint32_t row) const { return vectors->id(row); }
  };
  std::uint32_t row_for(std::string_view id, std::uint64_t text_hash);

  std::string model_;
  std::uint32_t dimension_;
  std::string id_bytes_;
  std::vector<std::uint32_t> id_begins_{0};  // row_count() + 1
  std::vector<std::uint64_t> hashes_;
  std::vector<std::int8_t> values_;  // row_count() * dimension_
  std::vector<float> scales_;
  DocSlots slots_;
};

}  // namespace lorewood
