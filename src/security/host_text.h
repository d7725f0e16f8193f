// The host text of an http(s) URI, read the ways HTTP clients read it, and the
// name a resolver looks up for it.
//
//   uri_hosts("user@127.0.0.1:8080/x")     -> {"127.0.0.1"}
//   uri_hosts("127.0.0.1\\@example.com/")  -> {"127.0.0.1", "example.com"}
//   lookup_name("%6Cocal%68ost.")          -> "localhost"
//   lookup_name("ＬＯＣＡＬＨＯＳＴ")         -> "localhost"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorewood {

// The host of the text after "http://": the authority ends at the first '/',
// '?', '#' or, as the WHATWG URL standard reads it, '\'; user information up to
// the last '@' is dropped; the host is a bracketed literal up to its ']' or the
// text before the port's ':'. When a reading that keeps '\' in the authority
// (RFC 3986, Python's urlsplit) gives another host, that host follows. Tab,
// carriage return and line feed are removed first, as both readings do. Hosts
// are returned as written otherwise (brackets kept); an empty one means a
// reading found no host.
std::vector<std::string> uri_hosts(std::string_view rest);

// The name a client resolves for a host: percent-decoded, mapped as IDNA maps
// it (NFKC, case folding, default ignorable characters removed, the ideographic
// full stops read as '.'; ASCII letters lower-cased when the bytes are not
// UTF-8), without trailing dots.
std::string lookup_name(std::string_view host);

}  // namespace lorewood
