// Node file parsing: any text, valid or not, gives a node or a failure text.
#include "error/display_path.h"
#include "fuzz_input.h"
#include "node/node.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = lorewood::fuzz_text(data, size);
  // Node files are read only when they are UTF-8.
  if (!lorewood::is_valid_utf8(text)) return 0;
  (void)lorewood::parse_markdown_node(text, "fuzz.md");
  return 0;
}
