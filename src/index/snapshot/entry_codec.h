// The snapshot's form of one index entry (index/graph_index.h), everything a
// scan derives from the node file, so that an entry decoded is the entry the
// scan built.
//
//   ByteWriter out;
//   encode_entry(out, entry);
//   ByteReader in(out.bytes());
//   std::optional<NodeIndexEntry> back = decode_entry(in);   // same fields as entry
//
// In order: the metadata (id, type, links, source, the other keys and their
// values), the relative path, the body, the strict wikilinks, the summary
// (runs of the body, or a text of its own), the search fields
// (search_fields_codec.h), the obsidian link targets, the folded path, the
// derived bits and the file stamp.
#pragma once

#include <optional>

#include "index/graph_index.h"
#include "index/snapshot/byte_codec.h"

namespace lorewood::snapshot {

void encode_entry(ByteWriter& out, const NodeIndexEntry& entry);

// The entry at the reader's position; nullopt when the bytes do not hold one.
std::optional<NodeIndexEntry> decode_entry(ByteReader& in);

}  // namespace lorewood::snapshot
