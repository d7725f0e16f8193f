// IP addresses in the spellings HTTP clients accept for a host, and the ranges
// the HTTP host check refuses.
//
//   judge_host_address("127.0.0.1")      -> true  (loopback)
//   judge_host_address("0x7f.1")         -> true  (127.0.0.1 in short hex form)
//   judge_host_address("::ffff:10.0.0.1") -> true (mapped private IPv4)
//   judge_host_address("8.8.8.8")        -> false (public)
//   judge_host_address("example.com")    -> nullopt (not an address)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lorewood {

using Ipv4Address = std::array<std::uint8_t, 4>;
using Ipv6Address = std::array<std::uint8_t, 16>;

// The IPv4 address of a URL host as the WHATWG URL standard reads it: one to
// four dot-separated numbers, each decimal, octal (leading 0) or hexadecimal
// (leading 0x), the last filling the remaining bytes ("127.1", "2130706433").
// nullopt when `text` is not such a number list or a number is out of range.
std::optional<Ipv4Address> parse_url_ipv4(std::string_view text);

// True for the refused IPv4 ranges: 0.0.0.0/8, 10.0.0.0/8, 100.64.0.0/10,
// 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.168.0.0/16, 224.0.0.0/4 and
// 255.255.255.255.
bool is_refused_ipv4(const Ipv4Address& address);

// True for ::, ::1, fc00::/7, fe80::/10 and ff00::/8, and for the forms that
// carry a refused IPv4 address: IPv4-compatible (::/96), mapped (::ffff:0:0/96),
// translated (::ffff:0:0:0/96), NAT64 (64:ff9b::/96) and 6to4 (2002::/16).
bool is_refused_ipv6(const Ipv6Address& address);

// Whether the host text names an IP address that is refused: true or false
// when some client reads `host` as an address (IPv6 text with or without a
// zone, the URL standard's IPv4 forms, or whatever inet_aton accepts, which
// stops at white space), nullopt when none does. Any reading that gives a
// refused address makes the answer true.
std::optional<bool> judge_host_address(std::string_view host);

}  // namespace lorewood
