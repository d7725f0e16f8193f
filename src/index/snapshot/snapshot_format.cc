/*
 * Builds and checks the snapshot file: a header that describes the sections, then the section
 * bodies back to back. Encoding turns the problems, the attachments and each entry chunk into a
 * separate body, gives each body an offset and a CRC, and writes the header last, patching its
 * length field once its size is known. Decoding first reads the fixed start to learn the header
 * length, then checks the whole header against the file size, the options hash and the library
 * version. It then reads each section through the caller's ReadBytes and checks its CRC before
 * decoding it. Entry chunks are encoded and decoded in parallel, with each worker claiming the
 * next chunk index from an atomic counter.
 */
#include "index/snapshot/snapshot_format.h"

#include <atomic>
#include <utility>

#include "index/snapshot/byte_codec.h"
#include "index/snapshot/entry_codec.h"
#include "platform/checksum.h"
#include "platform/parallel.h"
#include "retrieval/text_hash.h"
#include "security/node_path.h"

#ifndef LOREWOOD_LIBRARY_VERSION
#define LOREWOOD_LIBRARY_VERSION "unknown"
#endif

namespace lorewood::snapshot {
namespace {

constexpr std::string_view kMagic = "LWSNAPSH";
constexpr std::size_t kChunksPerThread = 4;

// Written as a section's kind byte. The decoder requires Problems first, Attachments second and
// Entries for every later section.
enum class SectionKind : std::uint8_t { Entries = 0, Problems = 1, Attachments = 2 };

// One header record, 25 bytes as written: the kind (1), items (4), offset (8), length (8) and CRC
// (4). The offset counts from the start of the payload.
struct Section {
  SectionKind kind = SectionKind::Entries;
  std::uint32_t items = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
};

// Only the pairs are written. Their count goes in the section's items field, which the decoder
// uses to know how many pairs to read.
std::string encode_problems(const std::vector<ScanProblem>& problems) {
  ByteWriter out;
  for (const ScanProblem& problem : problems) {
    out.text(problem.relative_path.native());
    out.text(problem.message);
  }
  return out.take();
}

std::string encode_attachments(const std::vector<std::string>& attachments) {
  ByteWriter out;
  for (const std::string& path : attachments) out.text(path);
  return out.take();
}

// The entry chunks, encoded on several threads.
std::vector<std::string> encode_chunks(const std::vector<const NodeIndexEntry*>& entries) {
  // Ceiling division: 2500 entries give 3 chunks of 1024, 1024 and 452 entries, and no entries
  // give no chunks.
  const std::size_t chunks = (entries.size() + kEntriesPerChunk - 1) / kEntriesPerChunk;
  std::vector<std::string> encoded(chunks);
  std::atomic<std::size_t> next{0};
  platform::run_parts(platform::useful_threads(chunks, kChunksPerThread), [&](std::size_t) {
    // Each worker claims the next unclaimed chunk, so each chunk is encoded by one thread only.
    // Results are stored by index, which keeps the file order no matter which thread finishes
    // first.
    for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      ByteWriter out;
      const std::size_t end = std::min(entries.size(), (c + 1) * kEntriesPerChunk);
      for (std::size_t k = c * kEntriesPerChunk; k < end; ++k) encode_entry(out, *entries[k]);
      encoded[c] = out.take();
    }
  });
  return encoded;
}

void encode_header(ByteWriter& header, const std::vector<Section>& sections,
                   std::uint64_t payload_length, const IndexOptions& options) {
  header.raw(kMagic);
  header.u32(kFormatVersion);
  // Remembers where the placeholder sits so it can be overwritten once the total length is known.
  const std::size_t length_at = header.size();
  header.u32(0);  // the header length, filled in below
  header.text(library_version());
  header.u64(options_hash(options));
  header.u32(static_cast<std::uint32_t>(sections.size()));
  for (const Section& section : sections) {
    header.u8(static_cast<std::uint8_t>(section.kind));
    header.u32(section.items);
    header.u64(section.offset);
    header.u64(section.length);
    header.u32(section.crc);
  }
  header.u64(payload_length);
  std::string bytes = header.take();
  // The total includes the four CRC bytes appended afterwards. For example, 120 bytes so far give
  // a header length of 124, which the reader compares with the size of the whole header it read.
  const auto total = static_cast<std::uint32_t>(bytes.size() + 4);
  for (int k = 0; k < 4; ++k) bytes[length_at + k] = static_cast<char>((total >> (8 * k)) & 0xFF);
  // Restarting the writer with the patched bytes makes the CRC cover the real length field rather
  // than the placeholder.
  header = ByteWriter();
  header.raw(bytes);
  header.u32(platform::crc32(bytes));
}

// The header's sections, checked against `payload_length` and each other:
// problems, attachments, then entry chunks, back to back.
bool read_sections(ByteReader& in, std::vector<Section>& sections) {
  std::uint32_t count = 0;
  // Each section record takes 25 bytes, so a count that the remaining header cannot hold is
  // rejected before the resize. At least two sections are required, because the problems and
  // attachments sections are always written.
  if (!in.u32(count) || count < 2 || count > in.left() / 25) return false;
  sections.resize(count);
  std::uint64_t end = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    Section& section = sections[k];
    std::uint8_t kind = 0;
    if (!in.u8(kind) || !in.u32(section.items) || !in.u64(section.offset) ||
        !in.u64(section.length) || !in.u32(section.crc))
      return false;
    const SectionKind expected = k == 0   ? SectionKind::Problems
                                 : k == 1 ? SectionKind::Attachments
                                          : SectionKind::Entries;
    section.kind = static_cast<SectionKind>(kind);
    // Every item takes at least one byte.
    if (section.kind != expected || section.offset != end || section.items > section.length)
      return false;
    // Checks for overflow before adding, so that a huge length cannot wrap the running end and
    // still match the payload length later.
    if (section.length > UINT64_MAX - end) return false;
    end += section.length;
  }
  return true;
}

// The magic, the format version and the header's length: what a reader
// takes first, to know how much header to read.
constexpr std::size_t kHeaderStart = 16;

// Whether `header` (the file's first bytes, as many as the header says it
// has) holds together with itself and a file of `file_size` bytes; fills
// `sections` when it does.
bool read_header(std::string_view header, std::uint64_t file_size, const IndexOptions& options,
                 std::vector<Section>& sections) {
  ByteReader in(header);
  std::string_view magic;
  std::uint32_t version = 0;
  std::uint32_t header_length = 0;
  std::string_view library;
  std::uint64_t hash = 0;
  if (!in.raw(magic, kMagic.size()) || magic != kMagic || !in.u32(version) ||
      version != kFormatVersion || !in.u32(header_length) || header_length != header.size() ||
      !in.text(library) || library != library_version() || !in.u64(hash) ||
      hash != options_hash(options) || !read_sections(in, sections))
    return false;
  std::uint64_t payload_length = 0;
  std::uint32_t header_crc = 0;
  if (!in.u64(payload_length)) return false;
  // The CRC covers everything up to and including the payload length, that is, all of the header
  // but the CRC's own four bytes.
  const std::size_t checked = header.size() - in.left();
  if (!in.u32(header_crc) || header_crc != platform::crc32(header.substr(0, checked)) ||
      !in.at_end() || payload_length != file_size - header.size())
    return false;
  // Sections start at offset 0 and run back to back, so the last one must end exactly at the
  // payload length, leaving no stray bytes. At least two sections exist by this point, so back()
  // is valid.
  const Section& last = sections.back();
  return last.offset + last.length == payload_length;
}

// Reads the header of a file of `file_size` bytes; false on any doubt.
bool read_file_header(std::uint64_t file_size, const ReadBytes& read, const IndexOptions& options,
                      std::vector<Section>& sections, std::uint64_t& payload_at) {
  std::string header;
  // Only the first 16 bytes are read at this point, to learn how long the header is.
  if (file_size < kHeaderStart || !read(0, kHeaderStart, header)) return false;
  ByteReader start(header);
  std::string_view skipped;
  std::uint32_t header_length = 0;
  // The magic and version are skipped here and checked with the full header. The stated length
  // must cover at least this start and fit in the file before the full header is read into the
  // same string.
  if (!start.raw(skipped, kMagic.size() + 4) || !start.u32(header_length) ||
      header_length < kHeaderStart || header_length > file_size ||
      !read(0, header_length, header) || !read_header(header, file_size, options, sections))
    return false;
  payload_at = header_length;
  return true;
}

// Reads one section into `buffer` and checks its CRC: its bytes, or nullopt.
std::optional<std::string_view> section_bytes(const ReadBytes& read, std::uint64_t payload_at,
                                              const Section& section, std::string& buffer) {
  // The returned view points into buffer and stays valid only until that buffer is reused.
  if (!read(payload_at + section.offset, section.length, buffer)) return std::nullopt;
  if (platform::crc32(buffer) != section.crc) return std::nullopt;
  return std::string_view(buffer);
}

bool decode_problems(const ReadBytes& read, std::uint64_t payload_at, const Section& section,
                     std::vector<ScanProblem>& problems) {
  std::string buffer;
  std::optional<std::string_view> bytes = section_bytes(read, payload_at, section, buffer);
  if (!bytes) return false;
  ByteReader in(*bytes);
  // The header check already ensured that items does not exceed the section's byte length, so this
  // resize is bounded by the bytes just read.
  problems.resize(section.items);
  for (ScanProblem& problem : problems) {
    std::string_view path;
    if (!in.text(path) || !in.text(problem.message)) return false;
    problem.relative_path = std::filesystem::path(path);
  }
  // Bytes left over after the last item mean the count disagrees with the body, so the section is
  // rejected.
  return in.at_end();
}

bool decode_attachments(const ReadBytes& read, std::uint64_t payload_at, const Section& section,
                        std::vector<std::filesystem::path>& attachments) {
  std::string buffer;
  std::optional<std::string_view> bytes = section_bytes(read, payload_at, section, buffer);
  if (!bytes) return false;
  ByteReader in(*bytes);
  attachments.reserve(section.items);
  for (std::uint32_t k = 0; k < section.items; ++k) {
    std::string_view path;
    if (!in.text(path)) return false;
    attachments.emplace_back(path);
  }
  return in.at_end();
}

bool decode_chunk(const ReadBytes& read, std::uint64_t payload_at, const Section& section,
                  std::string& buffer,
                  std::vector<std::shared_ptr<const NodeIndexEntry>>& entries) {
  std::optional<std::string_view> bytes = section_bytes(read, payload_at, section, buffer);
  // A chunk holds at most kEntriesPerChunk entries, matching how the encoder splits the entries.
  if (!bytes || section.items > kEntriesPerChunk) return false;
  ByteReader in(*bytes);
  entries.reserve(section.items);
  for (std::uint32_t k = 0; k < section.items; ++k) {
    std::optional<NodeIndexEntry> entry = decode_entry(in);
    // A path is kept in the form a walk gives, which is its key in the maps.
    if (!entry || relative_path_key(entry->relative_path) != entry->relative_path.native())
      return false;
    entries.push_back(std::make_shared<const NodeIndexEntry>(std::move(*entry)));
  }
  return in.at_end();
}

// Every entry chunk, read, checked and decoded on several threads, each
// reading into a buffer of its own; false when any fails.
bool decode_chunks(const ReadBytes& read, std::uint64_t payload_at,
                   const std::vector<Section>& sections,
                   std::vector<std::vector<std::shared_ptr<const NodeIndexEntry>>>& chunks) {
  // Every section after the first two is an entry chunk; a snapshot with no entries has none.
  const std::size_t count = sections.size() - 2;
  chunks.resize(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  platform::run_parts(platform::useful_threads(count, kChunksPerThread), [&](std::size_t) {
    std::string buffer;
    for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      // Once any chunk fails, the workers stop claiming new chunks, since the whole result is
      // discarded anyway.
      if (failed.load(std::memory_order_relaxed)) return;
      if (!decode_chunk(read, payload_at, sections[c + 2], buffer, chunks[c]))
        failed.store(true, std::memory_order_relaxed);
    }
  });
  return !failed.load();
}

}  // namespace

std::uint64_t options_hash(const IndexOptions& options) {
  ByteWriter out;
  // Each option is written in a fixed order and the bytes are then hashed. Changing an option's
  // value, or adding a field here, changes the hash, so existing snapshots then fail the header
  // check.
  out.u8(static_cast<std::uint8_t>(options.ids));
  // The presence byte keeps an absent default type apart from a present one whose text would
  // encode the same.
  out.u8(options.default_type ? 1 : 0);
  out.text(options.default_type.value_or(""));
  out.u8(static_cast<std::uint8_t>(options.on_invalid));
  out.u8(static_cast<std::uint8_t>(options.links));
  out.u8(options.exclude_hidden ? 1 : 0);
  // The count comes before the patterns so that the patterns cannot run into the language text
  // that follows.
  out.varint(options.exclude.size());
  for (const std::string& pattern : options.exclude) out.text(pattern);
  out.text(options.language);
  return stable_text_hash(out.bytes());
}

// Falls back to "unknown" when the build defines no version.
std::string_view library_version() { return LOREWOOD_LIBRARY_VERSION; }

std::string encode_snapshot(const SnapshotParts& parts, const IndexOptions& options) {
  static const std::vector<ScanProblem> kNoProblems;
  std::vector<std::string> bodies;
  // A null problems pointer encodes as an empty problems section with zero items.
  bodies.push_back(encode_problems(parts.problems ? *parts.problems : kNoProblems));
  bodies.push_back(encode_attachments(parts.attachments));
  for (std::string& chunk : encode_chunks(parts.entries)) bodies.push_back(std::move(chunk));

  std::vector<Section> sections(bodies.size());
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    Section& section = sections[k];
    section.kind = k == 0   ? SectionKind::Problems
                   : k == 1 ? SectionKind::Attachments
                            : SectionKind::Entries;
    // The last entry chunk holds what remains after the full chunks. With 2500 entries, section k
    // = 4 gets min(1024, 2500 - 2048) = 452 entries.
    section.items = static_cast<std::uint32_t>(
        k == 0   ? (parts.problems ? parts.problems->size() : 0)
        : k == 1 ? parts.attachments.size()
                 : std::min(kEntriesPerChunk, parts.entries.size() - (k - 2) * kEntriesPerChunk));
    section.offset = offset;
    section.length = bodies[k].size();
    // After the loop, offset is the total payload length, which the header records.
    offset += section.length;
  }
  const std::size_t workers = platform::useful_threads(bodies.size(), kChunksPerThread);
  // Worker part checksums bodies part, part + workers, and so on, so each body is covered by
  // exactly one worker.
  platform::run_parts(workers, [&](std::size_t part) {
    for (std::size_t k = part; k < bodies.size(); k += workers)
      sections[k].crc = platform::crc32(bodies[k]);
  });

  ByteWriter header;
  encode_header(header, sections, offset, options);
  std::string file = header.take();
  file.reserve(file.size() + offset);
  for (const std::string& body : bodies) file += body;
  return file;
}

std::optional<SnapshotContents> decode_snapshot(std::uint64_t file_size, const ReadBytes& read,
                                                const IndexOptions& options) {
  std::vector<Section> sections;
  std::uint64_t payload_at = 0;
  // On success, sections has at least two records and the payload length matches the file, so
  // indexes 0 and 1 exist.
  if (!read_file_header(file_size, read, options, sections, payload_at)) return std::nullopt;
  SnapshotContents contents;
  if (!decode_problems(read, payload_at, sections[0], contents.problems) ||
      !decode_attachments(read, payload_at, sections[1], contents.attachments) ||
      !decode_chunks(read, payload_at, sections, contents.chunks))
    return std::nullopt;
  return contents;
}

std::optional<SnapshotContents> decode_snapshot(std::string_view bytes,
                                                const IndexOptions& options) {
  const ReadBytes read = [bytes](std::uint64_t offset, std::size_t length, std::string& into) {
    // The bounds check is written so that offset + length is never computed and so cannot
    // overflow.
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    into.assign(bytes.substr(offset, length));
    return true;
  };
  return decode_snapshot(bytes.size(), read, options);
}

}  // namespace lorewood::snapshot
