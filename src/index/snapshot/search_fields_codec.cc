/*
 * Writes an entry's search fields to snapshot bytes and reads them back in the same order: the
 * texts, the spans, the folded tags, a suppression byte, three span positions and two optional
 * times. Decoding fills a fresh SearchFields one field at a time and returns nullopt at the first
 * read that fails or value that is out of range. A decoded value therefore never holds a span end
 * outside its texts or a span position past its spans.
 */
#include "index/snapshot/search_fields_codec.h"

#include <cstdint>
#include <string>
#include <utility>

namespace lorewood::snapshot {
namespace {

constexpr std::uint8_t kAllLabels =
    kLabelId | kLabelType | kLabelBody | kLabelLinks | kLabelFrontmatter;

// Positions are shifted up by one so that 0 can stand for kNoSpan; for example, span 3 is stored
// as 4.
void encode_span_position(ByteWriter& out, std::size_t span) {
  out.varint(span == SearchFields::kNoSpan ? 0 : span + 1);
}

bool decode_span_position(ByteReader& in, std::size_t spans, std::size_t& span) {
  std::uint64_t stored = 0;
  // A stored value may be at most the span count. With 5 spans, 5 decodes to span 4 and 6 is
  // rejected; with no spans, only 0 passes.
  if (!in.varint(stored) || stored > spans) return false;
  span = stored == 0 ? SearchFields::kNoSpan : static_cast<std::size_t>(stored - 1);
  return true;
}

void encode_time(ByteWriter& out, const std::optional<std::int64_t>& time) {
  out.u8(time ? 1 : 0);
  if (time) out.i64(*time);
}

bool decode_time(ByteReader& in, std::optional<std::int64_t>& time) {
  std::uint8_t present = 0;
  if (!in.u8(present) || present > 1) return false;
  if (present == 0) return true;
  return in.i64(time.emplace());
}

bool decode_spans(ByteReader& in, SearchFields& fields) {
  std::size_t count = 0;
  if (!in.count(count)) return false;
  fields.spans.reserve(count);
  std::size_t previous_end = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t end = 0;
    std::uint8_t label = 0;
    if (!in.varint(end) || !in.u8(label)) return false;
    // Span ends must not decrease, must lie inside the texts and must fit the 32-bit end field;
    // equal ends, which make an empty span, pass.
    if (end < previous_end || end > fields.texts.size() || end > UINT32_MAX) return false;
    // A label must be nonzero and may carry only the known label bits.
    if (label == 0 || (label & ~kAllLabels) != 0) return false;
    fields.spans.push_back({static_cast<std::uint32_t>(end), static_cast<FieldLabel>(label)});
    previous_end = static_cast<std::size_t>(end);
  }
  return true;
}

}  // namespace

void encode_search_fields(ByteWriter& out, const SearchFields& fields) {
  out.text(fields.texts);
  out.varint(fields.spans.size());
  for (const SearchFields::Span& span : fields.spans) {
    out.varint(span.end);
    out.u8(static_cast<std::uint8_t>(span.field));
  }
  encode_text_list(out, fields.folded_tags);
  out.u8(fields.suppressed ? 1 : 0);
  encode_span_position(out, fields.project_span);
  encode_span_position(out, fields.supersedes_span);
  encode_span_position(out, fields.canonical_id_span);
  encode_time(out, fields.valid_from);
  encode_time(out, fields.valid_until);
}

std::optional<SearchFields> decode_search_fields(ByteReader& in) {
  SearchFields fields;
  std::uint8_t suppressed = 0;
  if (!in.text(fields.texts) || !decode_spans(in, fields) ||
      !decode_text_list(in, fields.folded_tags) || !in.u8(suppressed) || suppressed > 1)
    return std::nullopt;
  fields.suppressed = suppressed == 1;
  // Positions are read after the spans so that the span count can bound them.
  const std::size_t spans = fields.spans.size();
  if (!decode_span_position(in, spans, fields.project_span) ||
      !decode_span_position(in, spans, fields.supersedes_span) ||
      !decode_span_position(in, spans, fields.canonical_id_span) ||
      !decode_time(in, fields.valid_from) || !decode_time(in, fields.valid_until))
    return std::nullopt;
  return fields;
}

}  // namespace lorewood::snapshot
