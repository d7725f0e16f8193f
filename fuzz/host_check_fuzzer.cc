// The HTTP host check over any URI text; a URI it refuses stays refused with
// any path appended after its host.
#include <string>

#include "fuzz_input.h"
#include "security/host_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorewood;
  std::string uri = "http://" + std::string(fuzz_text(data, size));
  Status judged = validate_http_uri_host(uri);
  if (!judged) fuzz_require(!validate_http_uri_host(uri + "/x"), "a path made the host pass");
  return 0;
}
