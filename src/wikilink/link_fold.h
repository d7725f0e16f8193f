// The case- and form-insensitive key under which vault links and file paths
// are compared.
//
//   fold_link_text("Café.md") == fold_link_text("CAFE\u0301.MD")   // "café.md"
//
// Unicode NFC (so a name typed with a combining accent equals the same name
// precomposed, as file systems on different platforms store it) followed by
// Unicode case folding (so "Straße" and "STRASSE" meet). Text that is not
// valid UTF-8 folds its ASCII letters only.
#pragma once

#include <string>
#include <string_view>

namespace lorewood {

std::string fold_link_text(std::string_view text);

}  // namespace lorewood
