// The HTTP host check: keeps http:// and https:// content URIs away from the
// local machine and private networks, whichever way an HTTP client reads the
// URI. Text only; no name is resolved.
//
//   validate_http_uri_host("https://example.com/a.csv")    -> ok
//   validate_http_uri_host("http://user@127.0.0.1:8080/")  -> Lakehouse error (loopback address)
//   validate_http_uri_host("http://0x7f.1/")               -> Lakehouse error (127.0.0.1)
#pragma once

#include <string_view>

#include "error/lorewood_error.h"

namespace lorewood {

// Accepts a URI whose host is a public name or a public IP address. Refuses,
// as Lakehouse errors: a URI not starting with "http://" or "https://", a
// missing host, localhost, names ending in ".local" or ".localhost", and
// addresses in private, loopback, link-local, unspecified, carrier-grade NAT
// and multicast ranges (see host_address.h), including the IPv6 forms that
// carry such an IPv4 address.
//
// The host is read the ways clients read it (host_text.h): tab, CR and LF
// removed, the authority ended by '\' or not, percent-decoded and IDNA-mapped,
// letter case and trailing dots ignored, IPv4 in the short, octal and
// hexadecimal forms. Messages show the host as written.
Status validate_http_uri_host(std::string_view uri);

}  // namespace lorewood
