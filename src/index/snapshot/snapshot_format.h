// The snapshot file: what a scan derived from a graph root, in one file that
// an open reads back instead of reading every node file.
//
//   std::string bytes = encode_snapshot({entries, problems, attachments}, options);
//   std::optional<SnapshotContents> back = decode_snapshot(bytes, options);
//   back = decode_snapshot(file->size(), file->reader(), options);   // section by section
//
// Layout (integers little-endian; texts are a LEB128 length and the bytes):
//
//   header   "LWSNAPSH", u32 format version, u32 header length,
//            text library version, u64 options hash,
//            u32 section count, per section: u8 kind, u32 items,
//            u64 offset (from the payload's start), u64 length, u32 CRC-32,
//            u64 payload length, u32 CRC-32 of the header bytes before it
//   payload  the sections back to back: problems (path, message),
//            attachments (path), then the entries in chunks of up to
//            kEntriesPerChunk (entry_codec.h), each chunk a section
//
// `decode_snapshot` takes nothing on trust: a different magic, format or
// library version, options hash, a length that does not add up to the file's,
// a checksum mismatch or an item that fails to decode all give nullopt (the
// caller then scans). Chunks are checked and decoded on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/graph_index.h"
#include "index/index_options.h"

namespace lorewood::snapshot {

inline constexpr std::uint32_t kFormatVersion = 2;
inline constexpr std::size_t kEntriesPerChunk = 1024;

// What a snapshot holds; entries by pointer, so that encoding copies nothing.
struct SnapshotParts {
  std::vector<const NodeIndexEntry*> entries;
  const std::vector<ScanProblem>* problems = nullptr;
  std::vector<std::string> attachments;  // relative paths
};

struct SnapshotContents {
  // The entries, chunk by chunk, each already shared as the index keeps it.
  std::vector<std::vector<std::shared_ptr<const NodeIndexEntry>>> chunks;
  std::vector<ScanProblem> problems;
  std::vector<std::filesystem::path> attachments;
};

// The hash of every option that changes what a scan derives (everything but
// whether a snapshot is kept).
std::uint64_t options_hash(const IndexOptions& options);

// The library version a snapshot is tied to (with the format version).
std::string_view library_version();

std::string encode_snapshot(const SnapshotParts& parts, const IndexOptions& options);

// Reads `length` bytes of the snapshot from `offset` into `into` (replacing
// what it held); false when they cannot be read. Called from several threads
// at once, each with a buffer of its own.
using ReadBytes = std::function<bool(std::uint64_t offset, std::size_t length, std::string& into)>;

// The contents of a snapshot of `file_size` bytes that `read` reads, a
// section at a time, or nullopt on any doubt (see above).
std::optional<SnapshotContents> decode_snapshot(std::uint64_t file_size, const ReadBytes& read,
                                                const IndexOptions& options);

// The contents of `bytes`, or nullopt on any doubt (see above).
std::optional<SnapshotContents> decode_snapshot(std::string_view bytes,
                                                const IndexOptions& options);

}  // namespace lorewood::snapshot
