// Snapshot entries and files: decoding any bytes never reads outside them,
// what decodes gives a summary and wikilinks read within its own texts, and
// encoding a decoded entry gives bytes that decode to an entry encoding the
// same. The same bytes as a whole snapshot file exercise the header checks.
#include <string>

#include "fuzz_input.h"
#include "index/index_options.h"
#include "index/snapshot/byte_codec.h"
#include "index/snapshot/entry_codec.h"
#include "index/snapshot/snapshot_format.h"

namespace {

std::string encoded(const lorewood::NodeIndexEntry& entry) {
  lorewood::snapshot::ByteWriter out;
  lorewood::snapshot::encode_entry(out, entry);
  return out.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorewood;
  const std::string_view bytes = fuzz_text(data, size);
  (void)snapshot::decode_snapshot(bytes, IndexOptions{});
  snapshot::ByteReader in(bytes);
  while (!in.at_end()) {
    std::optional<NodeIndexEntry> entry = snapshot::decode_entry(in);
    if (!entry) return 0;
    (void)entry->summary();
    for (std::string_view target : entry->wikilinks) (void)target.size();
    const std::string once = encoded(*entry);
    snapshot::ByteReader again(once);
    std::optional<NodeIndexEntry> back = snapshot::decode_entry(again);
    fuzz_require(back.has_value() && again.at_end(), "an encoded entry does not decode");
    fuzz_require(encoded(*back) == once, "an entry changed in the round trip");
  }
  return 0;
}
