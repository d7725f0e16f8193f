/*
 * Folds link text so that names differing only in case or Unicode composition compare equal. ASCII
 * text is lower-cased directly. Other text goes through utf8proc_map with composition and case
 * folding.
 */
#include "wikilink/link_fold.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace lorewood {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string fold_ascii_letters(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

}  // namespace

std::string fold_link_text(std::string_view text) {
  // Most names are ASCII, where both steps reduce to lower-casing.
  if (is_ascii(text)) return fold_ascii_letters(text);
  utf8proc_uint8_t* out = nullptr;
  const auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &out, options);
  // Taking ownership before the length check means the buffer that utf8proc allocated is freed on
  // every path, the error return included.
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(out);
  // On a mapping error, such as invalid UTF-8, only the ASCII letters are lowered.
  if (length < 0) return fold_ascii_letters(text);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

}  // namespace lorewood
