// Batch journal manifests: parsing any text, and rendering what parsed gives
// a text that parses back to the same journal.
#include "batch/journal.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorewood;
  auto journal = parse_batch_journal(fuzz_text(data, size));
  if (!journal) return 0;
  auto rendered = render_batch_journal(*journal);
  if (!rendered) return 0;  // paths that are not UTF-8 cannot be written
  auto reparsed = parse_batch_journal(*rendered);
  fuzz_require(reparsed.has_value(), "rendered journal does not parse");
  fuzz_require(*reparsed == *journal, "journal changed in the round trip");
  return 0;
}
