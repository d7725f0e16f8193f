// Source URIs: scheme extraction, format guessing and resolution against
// remote sources, for any source text.
#include <vector>

#include "fuzz_input.h"
#include "lakehouse/uri/infer_format.h"
#include "lakehouse/uri/source_uri.h"
#include "lakehouse/uri/uri_scheme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorewood;
  static const std::vector<RemoteSource> remotes{
      {"file:///data/lake/", "parquet"}, {"s3://bucket/", "csv"}, {"", "json"}, {"///", "text"}};
  std::string_view source = fuzz_text(data, size);
  (void)uri_scheme(source);
  (void)infer_format(source, remotes);
  auto uri = resolve_source_uri(source, remotes);
  if (uri) fuzz_require(!uri->empty(), "resolved to an empty URI");
  return 0;
}
