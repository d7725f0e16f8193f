// The snapshot's form of an entry's search fields (query/search_fields.h).
//
//   encode_search_fields(out, entry.search);
//   std::optional<SearchFields> back = decode_search_fields(in);   // == entry.search
//
// The texts buffer, the spans (end, field label), the folded tags, the
// suppression flag, the three span positions (0 for none, else position + 1)
// and the two validity bounds (a presence byte, then the time). Decoding
// checks that spans stay inside the texts and that positions name a span, so
// that the fields answer no differently from those a scan prepares.
#pragma once

#include <optional>

#include "index/snapshot/byte_codec.h"
#include "query/search_fields.h"

namespace lorewood::snapshot {

void encode_search_fields(ByteWriter& out, const SearchFields& fields);

// The fields at the reader's position; nullopt when the bytes do not hold them.
std::optional<SearchFields> decode_search_fields(ByteReader& in);

}  // namespace lorewood::snapshot
