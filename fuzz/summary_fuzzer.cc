// Summaries of any body, UTF-8 or not.
#include "fuzz_input.h"
#include "query/summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)lorewood::summarize_text(lorewood::fuzz_text(data, size));
  return 0;
}
