/*
 * Reads a host string three ways: as an IPv6 literal, as a URL-standard IPv4 number list, and as
 * inet_aton reads it. Each address found is tested against fixed refused ranges. Number-list
 * parsing splits on dots, parses each part in its own radix with saturation, then packs the last
 * part into the remaining low bytes. IPv6 addresses are refused by their own ranges or by an IPv4
 * address they carry in one of several embedded forms.
 */
#include "security/host_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace lorewood {
namespace {

// Above every value an IPv4 number may take; parsing saturates here.
constexpr std::uint64_t kOutOfRange = std::uint64_t{1} << 33;

int digit_value(char c, int radix) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  // A letter beyond the radix fails: 'f' in base 10 gives 15, so -1.
  return digit < radix ? digit : -1;
}

// One dot-separated number: "0x" starts hexadecimal (and "0x" alone is 0), a
// leading "0" octal, anything else decimal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    // A lone "0" stays decimal, while "08" is octal and fails on its '8'.
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    // Saturating at 2^33 keeps long digit strings from wrapping; any value of 2^32 or more later
    // fails the range check.
    value = std::min(value * radix + digit, kOutOfRange);
  }
  return value;
}

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = text.find('.', start);
    // "1.2." gives {"1", "2", ""} and an empty text gives {""}, so there is always at least one
    // part.
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

Ipv4Address bytes_of(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// IPv6 text (zone dropped: it names an interface of the same host).
std::optional<Ipv6Address> parse_ipv6(std::string_view host) {
  std::string text(host.substr(0, host.find('%')));
  Ipv6Address address;
  if (text.empty() || ::inet_pton(AF_INET6, text.c_str(), address.data()) != 1) return std::nullopt;
  return address;
}

// What getaddrinfo takes for a numeric host before any name lookup.
std::optional<Ipv4Address> parse_inet_aton(std::string_view host) {
  std::string text(host);
  in_addr parsed{};
  if (::inet_aton(text.c_str(), &parsed) == 0) return std::nullopt;
  Ipv4Address address;
  // s_addr is in network byte order, so copying it yields the bytes in written order.
  std::memcpy(address.data(), &parsed.s_addr, address.size());
  return address;
}

bool all_zero(const Ipv6Address& a, std::size_t begin, std::size_t end) {
  return std::all_of(a.begin() + begin, a.begin() + end, [](std::uint8_t b) { return b == 0; });
}

Ipv4Address ipv4_at(const Ipv6Address& a, std::size_t offset) {
  return {a[offset], a[offset + 1], a[offset + 2], a[offset + 3]};
}

// The IPv4 address an IPv6 address carries, for the forms that carry one.
std::optional<Ipv4Address> embedded_ipv4(const Ipv6Address& a) {
  const bool ffff_at_10 = a[10] == 0xFF && a[11] == 0xFF;
  if (all_zero(a, 0, 10) && ffff_at_10) return ipv4_at(a, 12);  // ::ffff:a.b.c.d
  if (all_zero(a, 0, 12)) return ipv4_at(a, 12);                // ::a.b.c.d
  if (all_zero(a, 0, 8) && a[8] == 0xFF && a[9] == 0xFF && all_zero(a, 10, 12))
    return ipv4_at(a, 12);  // ::ffff:0:a.b.c.d
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B && all_zero(a, 4, 12))
    return ipv4_at(a, 12);                                 // 64:ff9b::a.b.c.d
  // 6to4 carries the IPv4 address in bytes 2 to 5.
  if (a[0] == 0x20 && a[1] == 0x02) return ipv4_at(a, 2);  // 2002:aabb:ccdd::
  return std::nullopt;
}

}  // namespace

std::optional<Ipv4Address> parse_url_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split_on_dots(text);
  // One trailing dot is allowed: "127.0.0.1." reads as four parts.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  const std::size_t last = numbers.size() - 1;
  // The last number fills the bytes the others leave. For "127.1", last is 1, so the number must
  // be below 2^24, and value becomes 1 + (127 << 24), i.e. 127.0.0.1.
  if (numbers[last] >= (std::uint64_t{1} << (8 * (4 - last)))) return std::nullopt;
  std::uint64_t value = numbers[last];
  for (std::size_t k = 0; k < last; ++k) {
    if (numbers[k] > 255) return std::nullopt;
    value += numbers[k] << (8 * (3 - k));
  }
  return bytes_of(static_cast<std::uint32_t>(value));
}

bool is_refused_ipv4(const Ipv4Address& a) {
  // Masks test prefixes: (a[1] & 0xC0) == 64 keeps 64..127 for 100.64/10, (a[1] & 0xF0) == 16
  // keeps 16..31 for 172.16/12, and (a[0] & 0xF0) == 224 keeps 224..239.
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 100 && (a[1] & 0xC0) == 64) ||
         (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168) || (a[0] & 0xF0) == 224 ||
         (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255);
}

bool is_refused_ipv6(const Ipv6Address& a) {
  if (all_zero(a, 0, 15) && (a[15] == 0 || a[15] == 1)) return true;  // :: and ::1
  if ((a[0] & 0xFE) == 0xFC) return true;                             // fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;             // fe80::/10
  if (a[0] == 0xFF) return true;                                      // ff00::/8
  std::optional<Ipv4Address> carried = embedded_ipv4(a);
  return carried && is_refused_ipv4(*carried);
}

std::optional<bool> judge_host_address(std::string_view host) {
  std::optional<bool> refused;
  // refused stays nullopt until some parser accepts the host and only turns true after that, so
  // one refusing reading outweighs any accepting ones.
  auto note = [&refused](bool verdict) { refused = refused.value_or(false) || verdict; };
  if (std::optional<Ipv6Address> v6 = parse_ipv6(host)) note(is_refused_ipv6(*v6));
  if (std::optional<Ipv4Address> v4 = parse_url_ipv4(host)) note(is_refused_ipv4(*v4));
  if (std::optional<Ipv4Address> v4 = parse_inet_aton(host)) note(is_refused_ipv4(*v4));
  return refused;
}

}  // namespace lorewood
