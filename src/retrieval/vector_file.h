// Stored vectors on disk: one file per model under the state directory,
//
//   <root>/.lorewood/vectors/<model name, escaped>.vectors
//
// written whole and atomically (temporary file, sync, rename, directory sync)
// whenever a caller stores vectors. The directories on the way are opened with
// links refused, and the file itself is never read or written through a link. The layout is in
// docs/formats.md. A file that is missing, truncated, of another version or whose checksum fails is
// taken as no vectors: they are a cache of what an embedding model computes,
// and `embed` makes them again.
//
//   LW_RETURN_IF_ERROR(write_model_vectors(root, vectors));
//   std::shared_ptr<const ModelVectors> read = read_model_vectors(root, "minilm");
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/lorewood_error.h"
#include "retrieval/model_vectors.h"

namespace lorewood {

// The file name of a model: letters, digits, "-", "_" and "." (not leading)
// as they are, every other byte as "%" and two hexadecimal digits; a name
// that would be longer than 200 bytes is cut and ends with a hash of the
// whole name.
std::string vector_file_name(std::string_view model);
// The file's path, for messages.
std::filesystem::path vector_file_path(const std::filesystem::path& root, std::string_view model);

// The bytes of the file (see docs/formats.md) and back; nullopt for anything
// that is not a complete, intact file of this version.
std::string encode_model_vectors(const ModelVectors& vectors);
std::optional<ModelVectors> decode_model_vectors(std::string_view bytes);

// Writes the model's file; an Index error names the file when that fails.
Status write_model_vectors(const std::filesystem::path& root, const ModelVectors& vectors);
// The model's vectors, or null (no file, or a file that does not decode, or
// one that holds another model's name).
std::shared_ptr<const ModelVectors> read_model_vectors(const std::filesystem::path& root,
                                                       const std::string& model);

}  // namespace lorewood
