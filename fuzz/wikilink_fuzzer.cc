// Wikilink extraction over any body; every target is a slice of the body's
// text, so it is never longer than the body.
#include "fuzz_input.h"
#include "wikilink/wikilink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body = lorewood::fuzz_text(data, size);
  for (const std::string& target : lorewood::extract_wikilink_targets(body))
    lorewood::fuzz_require(target.size() <= body.size(), "target longer than the body");
  return 0;
}
