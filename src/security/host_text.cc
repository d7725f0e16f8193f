/*
 * Extracts host candidates from the text after an http(s) scheme under two authority-ending rules,
 * and turns a host into the name a resolver would look up. uri_hosts strips tab, CR and LF, then
 * cuts the authority both with and without '\'. lookup_name percent-decodes, lower-cases ASCII or
 * applies utf8proc NFKC case folding, and drops trailing dots.
 */
#include "security/host_text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace lorewood {
namespace {

std::string without_tabs_and_newlines(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\r' && c != '\n') kept += c;
  return kept;
}

std::string_view host_of_authority(std::string_view authority) {
  // The last '@' is used, so "a@b@host" gives "host"; an unclosed '[' returns everything after it,
  // port included.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a '%' not followed by two hex digits stays.
std::string percent_decoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The check i + 2 < size needs both digits present, so "%4" at the end stays as written.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// NFKC with case folding and default ignorables removed; nullopt when the
// bytes are not UTF-8.
std::optional<std::string> nfkc_casefold(std::string_view text) {
  utf8proc_uint8_t* mapped = nullptr;
  const auto options = static_cast<utf8proc_option_t>(
      UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD | UTF8PROC_IGNORE);
  utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &mapped, options);
  // The buffer is freed on every path, failure included; a negative length reports an error such
  // as bytes that are not UTF-8.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  if (length < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

std::string ascii_lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// U+3002 IDEOGRAPHIC FULL STOP separates labels as '.' does (its full-width
// and half-width forms become '.' and U+3002 under NFKC).
std::string ideographic_stops_as_dots(std::string_view text) {
  static constexpr std::string_view kStop = "\xE3\x80\x82";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kStop.size()) == kStop) {
      out += '.';
      i += kStop.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::vector<std::string> uri_hosts(std::string_view rest) {
  const std::string cleaned = without_tabs_and_newlines(rest);
  const std::string_view text = cleaned;
  std::vector<std::string> hosts{
      std::string(host_of_authority(text.substr(0, text.find_first_of("/?#\\"))))};
  std::string kept_backslash(host_of_authority(text.substr(0, text.find_first_of("/?#"))));
  // Usually both readings agree and one host is returned. For the text a, backslash, b, slash, the
  // hosts are "a" and then "a\b".
  if (kept_backslash != hosts.front()) hosts.push_back(std::move(kept_backslash));
  return hosts;
}

std::string lookup_name(std::string_view host) {
  std::string name = percent_decoded(host);
  // Pure ASCII skips Unicode mapping, and bytes that are not UTF-8 fall back to ASCII lower-casing
  // only.
  if (is_ascii(name)) {
    name = ascii_lowercase(std::move(name));
  } else if (std::optional<std::string> mapped = nfkc_casefold(name)) {
    name = ideographic_stops_as_dots(*mapped);
  } else {
    name = ascii_lowercase(std::move(name));
  }
  while (name.ends_with('.')) name.pop_back();
  // Trailing dots were dropped after mapping, so full stops mapped to '.' at the end go as well:
  // "localhost.." becomes "localhost".
  return name;
}

}  // namespace lorewood
