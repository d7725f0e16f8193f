/*
 * Writes one NodeIndexEntry to snapshot bytes and reads it back, field by field in one fixed order
 * that encode_entry and decode_entry must both keep. Each decoder stops at the first byte that
 * does not fit. Decoders also refuse any value the encoder never writes: flags outside their
 * range, an optional text equal to the text it would default to, extra keys out of order, and
 * summary runs that fall outside the body. Link targets store a path or key only when it differs
 * from the text before it. Summaries are stored as runs into the body, so the body must be decoded
 * before the summary.
 */
#include "index/snapshot/entry_codec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "index/snapshot/search_fields_codec.h"
#include "index/snapshot/yaml_value_codec.h"

namespace lorewood::snapshot {
namespace {

// Flag bits in a link target's second byte, each saying that one more text follows.
constexpr std::uint8_t kPathDiffers = 1;
constexpr std::uint8_t kKeyDiffers = 2;
// A base byte is accepted up to the value of LinkBase::Self.
constexpr std::uint8_t kLastBase = static_cast<std::uint8_t>(LinkBase::Self);
// The only bits entry.derived may carry; a decoded byte with any other bit set is refused.
constexpr std::uint8_t kAllDerived = kNoFrontmatter | kIdFromPath | kTypeDefaulted;

void encode_texts(ByteWriter& out, const std::vector<std::string>& texts) {
  out.varint(texts.size());
  for (const std::string& text : texts) out.text(text);
}

bool decode_texts(ByteReader& in, std::vector<std::string>& texts) {
  std::size_t count = 0;
  if (!in.count(count)) return false;
  // count() already refused any count above the bytes left, so this resize is bounded by the
  // input's length.
  texts.resize(count);
  for (std::string& text : texts)
    if (!in.text(text)) return false;
  return true;
}

void encode_metadata(ByteWriter& out, const NodeMetadata& metadata) {
  out.text(metadata.id);
  out.text(metadata.node_type);
  encode_texts(out, metadata.links);
  // A presence byte of 0 or 1, followed by the text only when it is 1; decode_metadata refuses any
  // other byte.
  out.u8(metadata.source ? 1 : 0);
  if (metadata.source) out.text(*metadata.source);
  // extra is a std::map, so its keys are written in ascending order, which decode_extra relies on.
  out.varint(metadata.extra.size());
  for (const auto& [key, value] : metadata.extra) {
    out.text(key);
    encode_yaml_value(out, value);
  }
}

bool decode_extra(ByteReader& in, std::map<std::string, YamlValue>& extra) {
  std::size_t count = 0;
  if (!in.count(count)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    std::string key;
    if (!in.text(key)) return false;
    std::optional<YamlValue> value = decode_yaml_value(in);
    // Keys were stored in order and once each.
    if (!value || (!extra.empty() && !(extra.rbegin()->first < key))) return false;
    extra.emplace_hint(extra.end(), std::move(key), std::move(*value));
  }
  return true;
}

bool decode_metadata(ByteReader& in, NodeMetadata& metadata) {
  std::uint8_t has_source = 0;
  if (!in.text(metadata.id) || !in.text(metadata.node_type) || !decode_texts(in, metadata.links) ||
      !in.u8(has_source) || has_source > 1)
    return false;
  if (has_source == 1 && !in.text(metadata.source.emplace())) return false;
  return decode_extra(in, metadata.extra);
}

void encode_link_targets(ByteWriter& out, const std::vector<LinkTarget>& targets) {
  out.varint(targets.size());
  for (const LinkTarget& target : targets) {
    // Example: target "Note", path "Note", key "note" gives a flag byte of 2, then "Note", then
    // "note"; the path is not written.
    const bool path_differs = target.path() != target.target();
    const bool key_differs = target.key() != target.path();
    out.u8(static_cast<std::uint8_t>(target.base()));
    out.u8((path_differs ? kPathDiffers : 0) | (key_differs ? kKeyDiffers : 0));
    out.text(target.target());
    if (path_differs) out.text(target.path());
    if (key_differs) out.text(target.key());
  }
}

bool decode_link_target(ByteReader& in, std::vector<LinkTarget>& targets) {
  std::uint8_t base = 0;
  std::uint8_t differs = 0;
  std::string_view target;
  if (!in.u8(base) || base > kLastBase || !in.u8(differs) ||
      (differs & ~(kPathDiffers | kKeyDiffers)) != 0 || !in.text(target))
    return false;
  std::string_view path = target;
  // An unflagged path defaults to the target. A flagged path equal to the target is refused, so
  // each link target has exactly one encoding.
  if ((differs & kPathDiffers) != 0 && (!in.text(path) || path == target)) return false;
  std::string_view key = path;
  if ((differs & kKeyDiffers) != 0 && (!in.text(key) || key == path)) return false;
  targets.emplace_back(static_cast<LinkBase>(base), target, path, key);
  return true;
}

bool decode_link_targets(ByteReader& in, std::vector<LinkTarget>& targets) {
  std::size_t count = 0;
  if (!in.count(count)) return false;
  // The reserve is bounded because count() checked the count against the bytes left.
  targets.reserve(count);
  for (std::size_t k = 0; k < count; ++k)
    if (!decode_link_target(in, targets)) return false;
  return true;
}

void encode_stamp(ByteWriter& out, const FileStamp& stamp) {
  out.u64(stamp.size);
  out.i64(stamp.modified_ns);
  out.i64(stamp.changed_ns);
  // Device and inode are widened to 64 bits here; decode_stamp narrows them back to dev_t and
  // ino_t.
  out.u64(static_cast<std::uint64_t>(stamp.identity.device));
  out.u64(static_cast<std::uint64_t>(stamp.identity.inode));
  out.u8(stamp.settled ? 1 : 0);
}

bool decode_stamp(ByteReader& in, FileStamp& stamp) {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint8_t settled = 0;
  if (!in.u64(stamp.size) || !in.i64(stamp.modified_ns) || !in.i64(stamp.changed_ns) ||
      !in.u64(device) || !in.u64(inode) || !in.u8(settled) || settled > 1)
    return false;
  stamp.identity.device = static_cast<dev_t>(device);
  stamp.identity.inode = static_cast<ino_t>(inode);
  stamp.settled = settled == 1;
  return true;
}

bool decode_body(ByteReader& in, std::shared_ptr<const std::string>& body) {
  std::string_view text;
  if (!in.text(text)) return false;
  // Copies the body out of the reader's bytes into a string the entry owns.
  body = std::make_shared<const std::string>(text);
  return true;
}

// The summary: runs of the body (0, then the runs) or a text of its own (1).
void encode_summary(ByteWriter& out, const NodeIndexEntry& entry) {
  if (entry.own_summary) {
    out.u8(1);
    out.text(*entry.own_summary);
    return;
  }
  // Each run is written as two varints, its offset and its size.
  const std::span<const BodyRuns::Run> runs = entry.summary_runs.runs();
  out.u8(0);
  out.varint(runs.size());
  for (const BodyRuns::Run& run : runs) {
    out.varint(run.at);
    out.varint(run.size);
  }
}

// Runs are checked against the body, so that a summary never reads beyond it.
bool decode_summary(ByteReader& in, NodeIndexEntry& entry) {
  std::uint8_t kind = 0;
  if (!in.u8(kind) || kind > 1) return false;
  if (kind == 1) {
    std::string text;
    if (!in.text(text)) return false;
    entry.own_summary = std::make_shared<const std::string>(std::move(text));
    return true;
  }
  std::size_t count = 0;
  // A count above kMaxRuns is refused, so the fixed array below always has room.
  if (!in.count(count) || count > BodyRuns::kMaxRuns) return false;
  std::array<BodyRuns::Run, BodyRuns::kMaxRuns> runs;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    // Values above 32 bits are refused before they are narrowed into Run.
    if (!in.varint(at) || !in.varint(size) || at > UINT32_MAX || size > UINT32_MAX) return false;
    runs[k] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)};
  }
  // of_runs checks the runs against *entry.body, which is why decode_entry decodes the body before
  // it decodes the summary.
  std::optional<BodyRuns> checked = BodyRuns::of_runs({runs.data(), count}, *entry.body);
  if (!checked) return false;
  entry.summary_runs = *checked;
  return true;
}

}  // namespace

void encode_entry(ByteWriter& out, const NodeIndexEntry& entry) {
  encode_metadata(out, entry.metadata);
  // The path is written in native form; decode_entry refuses an empty path.
  out.text(entry.relative_path.native());
  out.text(*entry.body);
  encode_text_list(out, entry.wikilinks);
  encode_summary(out, entry);
  encode_search_fields(out, entry.search);
  encode_link_targets(out, entry.link_targets);
  out.text(entry.folded_path);
  out.u8(entry.derived);
  encode_stamp(out, entry.file);
}

std::optional<NodeIndexEntry> decode_entry(ByteReader& in) {
  NodeIndexEntry entry;
  std::string_view path;
  // These reads follow encode_entry's order exactly, so a field added or moved on one side must be
  // matched on the other.
  if (!decode_metadata(in, entry.metadata) || !in.text(path) || path.empty() ||
      !decode_body(in, entry.body) || !decode_text_list(in, entry.wikilinks))
    return std::nullopt;
  entry.relative_path = std::filesystem::path(path);
  if (!decode_summary(in, entry)) return std::nullopt;
  std::optional<SearchFields> search = decode_search_fields(in);
  if (!search) return std::nullopt;
  entry.search = std::move(*search);
  if (!decode_link_targets(in, entry.link_targets) || !in.text(entry.folded_path) ||
      !in.u8(entry.derived) || (entry.derived & ~kAllDerived) != 0 || !decode_stamp(in, entry.file))
    return std::nullopt;
  return entry;
}

}  // namespace lorewood::snapshot
