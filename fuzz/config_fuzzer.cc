// The configuration loader's text stages, TOML reading and validation, over
// any text (the loader's own UTF-8 check is left out on purpose: the parser
// must be safe without it).
#include "config/schema/parse_config.h"
#include "config/schema/validate_config.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = lorewood::parse_config_text(lorewood::fuzz_text(data, size));
  if (config) (void)lorewood::validate_config(*config);
  return 0;
}
