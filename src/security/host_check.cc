#include "security/host_check.h"

#include <optional>
#include <string>
#include <vector>

#include "security/host_address.h"
#include "security/host_text.h"

namespace lorewood {
namespace {

std::unexpected<LorewoodError> refuse(std::string text) {
  return fail(LorewoodError::lakehouse(std::move(text)));
}

std::unexpected<LorewoodError> missing_host(std::string_view uri) {
  return refuse("invalid HTTP URI (missing host): " + std::string(uri));
}

std::optional<std::string_view> strip_http_prefix(std::string_view uri) {
  for (std::string_view prefix : {std::string_view("http://"), std::string_view("https://")})
    if (uri.starts_with(prefix)) return uri.substr(prefix.size());
  return std::nullopt;
}

std::string_view strip_brackets(std::string_view host) {
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  return host;
}

// Judges one host (brackets stripped, as written): an address in a refused
// range, in any spelling a client reads as one, then localhost and the local
// name suffixes, compared as the name a resolver would look up.
Status judge_host(std::string_view host) {
  const std::string name = lookup_name(host);
  std::optional<bool> address = judge_host_address(host);
  if (name != host) {
    std::optional<bool> mapped = judge_host_address(name);
    if (mapped) address = address.value_or(false) || *mapped;
  }
  if (address.value_or(false))
    return refuse("HTTP URI host `" + std::string(host) +
                  "` is not allowed (private or loopback address)");
  if (address) return {};
  if (name == "localhost")
    return refuse("HTTP URI host `" + std::string(host) + "` is not allowed (loopback)");
  if (name.ends_with(".local") || name.ends_with(".localhost"))
    return refuse("HTTP URI host `" + std::string(host) + "` is not allowed");
  return {};
}

}  // namespace

Status validate_http_uri_host(std::string_view uri) {
  std::optional<std::string_view> rest = strip_http_prefix(uri);
  if (!rest) return missing_host(uri);
  // Every reading a client may make of the authority must pass.
  for (const std::string& raw_host : uri_hosts(*rest)) {
    std::string_view host = strip_brackets(raw_host);
    // "http://[]/" names no host either.
    if (host.empty()) return missing_host(uri);
    LW_RETURN_IF_ERROR(judge_host(host));
  }
  return {};
}

}  // namespace lorewood
