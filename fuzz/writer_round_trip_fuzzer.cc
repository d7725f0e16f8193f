// Writing a parsed node gives a file that parses to the same metadata and body
// (the writer ends a non-empty body with a line feed).
#include <string>

#include "error/display_path.h"
#include "fuzz_input.h"
#include "node/node.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorewood;
  std::string_view text = fuzz_text(data, size);
  if (!is_valid_utf8(text)) return 0;
  auto parsed = parse_markdown_node(text, "fuzz.md");
  if (!parsed) return 0;
  auto written = serialize_markdown_node(parsed->metadata, parsed->body);
  if (!written) return 0;  // values the writer cannot represent are refused
  auto reparsed = parse_markdown_node(*written, "fuzz.md");
  fuzz_require(reparsed.has_value(), "written node does not parse");
  fuzz_require(reparsed->metadata == parsed->metadata, "metadata changed in the round trip");
  std::string body = std::move(parsed->body);
  if (!body.empty() && !body.ends_with('\n')) body += '\n';
  fuzz_require(reparsed->body == body, "body changed in the round trip");
  return 0;
}
