#include "retrieval/model_vectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lorewood {

namespace {

constexpr float kRowLevels = 127.0f;

// Clones for the best vector unit the processor has, chosen by a resolver the
// loader runs before a sanitizer's runtime is ready (an instrumented resolver
// crashes there), so sanitizer builds keep the default code.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define LW_VECTOR_CLONES
#else
#define LW_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif

// The dot product of a stored row and a scaled query.
LW_VECTOR_CLONES std::int64_t dot(const std::int8_t* row, const std::int16_t* query,
                                  std::size_t size) {
  std::int32_t sum = 0;
  for (std::size_t k = 0; k < size; ++k) sum += static_cast<std::int32_t>(row[k]) * query[k];
  return sum;
}

}  // namespace

std::uint32_t ModelVectors::row_for(std::string_view id, std::uint64_t text_hash) {
  if (std::optional<std::uint32_t> row = row_of(id)) {
    hashes_[*row] = text_hash;
    return *row;
  }
  const std::uint32_t row = row_count();
  id_bytes_.append(id);
  id_begins_.push_back(static_cast<std::uint32_t>(id_bytes_.size()));
  hashes_.push_back(text_hash);
  scales_.push_back(0.0f);
  values_.resize(values_.size() + dimension_, 0);
  slots_.insert(row, IdOf{this});
  return row;
}

void ModelVectors::set(std::string_view id, std::span<const float> values,
                       std::uint64_t text_hash) {
  const std::uint32_t row = row_for(id, text_hash);
  double norm = 0.0;
  float largest = 0.0f;
  for (float v : values) {
    norm += static_cast<double>(v) * v;
    largest = std::max(largest, std::abs(v));
  }
  std::int8_t* out = values_.data() + std::size_t{row} * dimension_;
  if (norm == 0.0 || largest == 0.0f) {
    std::fill(out, out + dimension_, 0);
    scales_[row] = 0.0f;
    return;
  }
  // Stored values are the row scaled so that its largest entry is 127; the
  // scale turns their dot product with a unit query back into a cosine.
  const float to_levels = kRowLevels / largest;
  for (std::size_t k = 0; k < dimension_; ++k)
    out[k] = static_cast<std::int8_t>(std::lround(values[k] * to_levels));
  scales_[row] = static_cast<float>(1.0 / (to_levels * std::sqrt(norm)));
}

void ModelVectors::set_stored(std::string_view id, std::span<const std::int8_t> values, float scale,
                              std::uint64_t text_hash) {
  const std::uint32_t row = row_for(id, text_hash);
  std::copy(values.begin(), values.end(), values_.begin() + std::size_t{row} * dimension_);
  scales_[row] = scale;
}

void ModelVectors::similarities(std::span<const float> query, std::vector<float>& out) const {
  out.assign(row_count(), 0.0f);
  double norm = 0.0;
  float largest = 0.0f;
  for (float v : query) {
    norm += static_cast<double>(v) * v;
    largest = std::max(largest, std::abs(v));
  }
  if (norm == 0.0 || largest == 0.0f) return;
  // The widest query scale whose sums still fit 32 bits.
  const double levels = std::min<double>(
      32767.0, std::numeric_limits<std::int32_t>::max() / (kRowLevels * std::max(1u, dimension_)));
  const double to_levels = levels / largest;
  std::vector<std::int16_t> scaled(dimension_);
  for (std::size_t k = 0; k < dimension_; ++k)
    scaled[k] = static_cast<std::int16_t>(std::lround(query[k] * to_levels));
  const double query_scale = 1.0 / (to_levels * std::sqrt(norm));
  for (std::uint32_t row = 0; row < row_count(); ++row) {
    const std::int64_t sum =
        dot(values_.data() + std::size_t{row} * dimension_, scaled.data(), dimension_);
    out[row] = static_cast<float>(static_cast<double>(sum) * scales_[row] * query_scale);
  }
}

std::size_t ModelVectors::memory_bytes() const {
  return id_bytes_.capacity() + id_begins_.capacity() * sizeof(std::uint32_t) +
         hashes_.capacity() * sizeof(std::uint64_t) + values_.capacity() +
         scales_.capacity() * sizeof(float) + slots_.memory_bytes();
}

}  // namespace lorewood
