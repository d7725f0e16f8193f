/*
 * Turns a model's vectors into one self-checking byte string and back, and stores that string
 * under the root's state directory. Writer and Reader carry the little-endian fields; encoding
 * writes the magic, version, dimension, row count and model name, then each row's id, text hash
 * and scale, then every row's quantized bytes, then a 64-bit hash of all bytes before it. Decoding
 * checks the magic and that trailing hash before reading any field, and a short read or a leftover
 * byte rejects the whole file. Reading turns every failure into null, while writing reports it as
 * an Index error.
 */
#include "retrieval/vector_file.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "error/display_path.h"
#include "platform/directory.h"
#include "platform/file_info.h"
#include "retrieval/text_hash.h"
#include "security/node_path.h"

namespace lorewood {

namespace {

constexpr std::string_view kMagic = "LWVECTOR";
constexpr std::uint32_t kVersion = 1;
// The limit is on the name before the extension is added.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::string_view kDirectory = "vectors";
constexpr std::string_view kExtension = ".vectors";

// Little-endian fixed-width integers and floats.
class Writer {
 public:
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  // A 32-bit length and then the raw bytes, with no terminator.
  void text(std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    bytes.append(t);
  }
  std::string bytes;

 private:
  void put(std::uint64_t v, int size) {
    for (int k = 0; k < size; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  }
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool u32(std::uint32_t& v) {
    std::uint64_t wide = 0;
    if (!get(wide, 4)) return false;
    v = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool u64(std::uint64_t& v) { return get(v, 8); }
  bool f32(float& v) {
    std::uint32_t bits = 0;
    if (!u32(bits)) return false;
    v = std::bit_cast<float>(bits);
    return true;
  }
  bool text(std::string_view& t) {
    std::uint32_t size = 0;
    return u32(size) && take(t, size);
  }
  bool take(std::string_view& t, std::size_t size) {
    // Comparing against the bytes left, rather than computing at_ + size, cannot overflow for a
    // huge size read from the file; a failed read leaves the position where it was.
    if (bytes_.size() - at_ < size) return false;
    t = bytes_.substr(at_, size);
    at_ += size;
    return true;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  bool get(std::uint64_t& v, int size) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(size)) return false;
    v = 0;
    for (int k = 0; k < size; ++k)
      v |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + k])} << (8 * k);
    at_ += size;
    return true;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A leading "." is escaped, so no name is hidden or equal to "." or "..".
bool is_plain_name_byte(char c, bool first) {
  if (c == '.') return !first;
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string vector_file_name(std::string_view model) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (std::size_t k = 0; k < model.size(); ++k) {
    const char c = model[k];
    if (is_plain_name_byte(c, k == 0)) {
      name.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      // For example, a space becomes "%20"; "%" is itself escaped, so distinct models give
      // distinct names until a name is cut.
      name += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  if (name.size() > kMaxNameBytes) {
    const std::uint64_t hash = stable_text_hash(model);
    // 183 bytes, then "~" and 16 hex digits, make exactly 200; escaping never yields "~", so a cut
    // name cannot equal an uncut one.
    name.resize(kMaxNameBytes - 17);
    name.push_back('~');
    // The hash's 16 hexadecimal digits, most significant first.
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(hash >> shift) & 15]);
  }
  return name + std::string(kExtension);
}

std::filesystem::path vector_file_path(const std::filesystem::path& root, std::string_view model) {
  return root / kStateDirName / kDirectory / vector_file_name(model);
}

std::string encode_model_vectors(const ModelVectors& vectors) {
  Writer out;
  out.bytes.append(kMagic);
  out.u32(kVersion);
  out.u32(vectors.dimension());
  out.u32(vectors.row_count());
  out.text(vectors.model());
  for (std::uint32_t row = 0; row < vectors.row_count(); ++row) {
    out.text(vectors.id(row));
    out.u64(vectors.text_hash(row));
    out.f32(vectors.scale(row));
  }
  // All ids and scales come before any values; decoding reads dimension bytes per row.
  for (std::uint32_t row = 0; row < vectors.row_count(); ++row) {
    const std::span<const std::int8_t> values = vectors.quantized(row);
    out.bytes.append(reinterpret_cast<const char*>(values.data()), values.size());
  }
  // The checksum covers the magic and every field, and is the last 8 bytes.
  out.u64(stable_text_hash(out.bytes));
  return std::move(out.bytes);
}

std::optional<ModelVectors> decode_model_vectors(std::string_view bytes) {
  // The shortest acceptable input is the magic followed by the checksum.
  if (bytes.size() < kMagic.size() + 8 || !bytes.starts_with(kMagic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader tail(bytes.substr(bytes.size() - 8));
  std::uint64_t checksum = 0;
  // Verifying first means a damaged count or length is caught before it is used.
  if (!tail.u64(checksum) || checksum != stable_text_hash(body)) return std::nullopt;
  Reader in(body.substr(kMagic.size()));
  std::uint32_t version = 0, dimension = 0, rows = 0;
  std::string_view model;
  if (!in.u32(version) || version != kVersion || !in.u32(dimension) || !in.u32(rows) ||
      !in.text(model) || dimension == 0) {
    return std::nullopt;
  }
  struct Row {
    std::string_view id;
    std::uint64_t hash;
    float scale;
  };
  std::vector<Row> heads;
  // Each row head takes at least 16 bytes (4 for the id length, 8 for the hash, 4 for the scale),
  // so a huge stored row count cannot reserve more than the body could hold.
  heads.reserve(std::min<std::size_t>(rows, body.size() / 16));
  for (std::uint32_t row = 0; row < rows; ++row) {
    Row head{};
    if (!in.text(head.id) || !in.u64(head.hash) || !in.f32(head.scale)) return std::nullopt;
    heads.push_back(head);
  }
  // Value rows follow all heads, so the heads are collected first and paired with the values in
  // order.
  ModelVectors vectors{std::string(model), dimension};
  for (const Row& head : heads) {
    std::string_view values;
    if (!in.take(values, dimension)) return std::nullopt;
    vectors.set_stored(head.id,
                       std::span(reinterpret_cast<const std::int8_t*>(values.data()), dimension),
                       head.scale, head.hash);
  }
  // Leftover bytes mean the counts do not describe the file.
  if (!in.at_end()) return std::nullopt;
  return vectors;
}

namespace {

using platform::Directory;
using platform::Links;

// Vector files hold a byte per value: 16 GiB is far beyond any graph's.
constexpr std::uint64_t kVectorFileLimit = std::uint64_t{16} << 30;

// The subdirectory `name` of `parent`, made when missing; never a link.
platform::IoResult<Directory> open_or_make(const Directory& parent, std::string_view name) {
  // An existing directory (EEXIST) is reused; opening with links refused rejects a link standing
  // where the directory should be.
  auto made = parent.make_directory(name);
  if (!made && !platform::has_errno(made.error(), EEXIST)) return std::unexpected(made.error());
  return parent.open_subdirectory(name, Links::Refuse);
}

// root/.lorewood/vectors, each directory opened with links refused: a link
// planted in the state directory is never followed out of the root.
platform::IoResult<Directory> vectors_directory(const std::filesystem::path& root, bool make) {
  auto root_dir = Directory::open(root);
  if (!root_dir) return std::unexpected(std::move(root_dir.error()));
  if (make) {
    auto state = open_or_make(*root_dir, kStateDirName);
    if (!state) return std::unexpected(std::move(state.error()));
    return open_or_make(*state, kDirectory);
  }
  // Reading never creates directories; a missing one yields an error, which the caller treats as
  // no vectors.
  auto state = root_dir->open_subdirectory(kStateDirName, Links::Refuse);
  if (!state) return std::unexpected(std::move(state.error()));
  return state->open_subdirectory(kDirectory, Links::Refuse);
}

}  // namespace

Status write_model_vectors(const std::filesystem::path& root, const ModelVectors& vectors) {
  const std::filesystem::path path = vector_file_path(root, vectors.model());
  // Every failure message names the file's full path.
  auto failed = [&](const IoError& io) {
    return fail(LorewoodError::index("failed to write vectors at " + display_path(path) + ": " +
                                     io.description));
  };
  auto dir = vectors_directory(root, /*make=*/true);
  if (!dir) return failed(dir.error());
  const std::string name = vector_file_name(vectors.model());
  if (auto written = dir->write_file_atomically(name, encode_model_vectors(vectors)); !written)
    return failed(written.error());
  return {};
}

std::shared_ptr<const ModelVectors> read_model_vectors(const std::filesystem::path& root,
                                                       const std::string& model) {
  auto dir = vectors_directory(root, /*make=*/false);
  if (!dir) return nullptr;
  // Files larger than kVectorFileLimit are not read, and a link in place of the file is refused.
  auto bytes = dir->read_file(vector_file_name(model), kVectorFileLimit, Links::Refuse);
  if (!bytes) return nullptr;
  std::optional<ModelVectors> vectors = decode_model_vectors(*bytes);
  // The stored model name must match as well, so a file reached under a cut name that another
  // model shares is not taken for this model.
  if (!vectors || vectors->model() != model) return nullptr;
  return std::make_shared<const ModelVectors>(std::move(*vectors));
}

}  // namespace lorewood
