/*
 * Drives validate_http_uri_host over tables of URIs, each paired with the exact refusal text
 * expected after the "lakehouse error: " prefix, or with nullptr when the URI is accepted. One
 * parameterised test, Judges, runs against three instantiations: plainly refused hosts, accepted
 * hosts that sit just beside refused ones, and other spellings of private hosts. The tables fix
 * how the host is found (scheme, user information, query, fragment, backslash, brackets, zones).
 * They also fix which names and which numeric, IPv6-embedded, percent-encoded or Unicode forms
 * count as local or private.
 */
#include "security/host_check.h"

#include <gtest/gtest.h>

#include <string>

namespace lorewood {
namespace {

// One row: the URI under test and the refusal message it must produce, if any.
struct HostCase {
  const char* uri;
  const char* refusal;  // the text after "lakehouse error: ", nullptr when accepted
};

// An empty fixture; it exists only so that TEST_P can take HostCase rows.
class HttpHostCheck : public ::testing::TestWithParam<HostCase> {};

TEST_P(HttpHostCheck, Judges) {
  // Status tests true on success; on failure error() holds the kind and message checked below.
  Status status = validate_http_uri_host(GetParam().uri);
  if (GetParam().refusal == nullptr) {
    // The message is streamed only when the expectation fails, so error() is read only from a
    // failed status.
    EXPECT_TRUE(status) << GetParam().uri << ": " << status.error().message();
    return;
  }
  // ASSERT ends the case here, so the lines below never read error() from a successful status.
  ASSERT_FALSE(status) << GetParam().uri;
  EXPECT_EQ(status.error().kind(), ErrorKind::Lakehouse);
  // Every refusal in the tables is of kind Lakehouse, missing-host errors included, and the whole
  // message must match.
  EXPECT_EQ(status.error().message(), std::string("lakehouse error: ") + GetParam().refusal);
}

// Builds the private-or-loopback message by joining string literals, so the argument must itself
// be a literal. The Spellings rows use it for decimal, hex, octal and short dotted IPv4 forms,
// addresses behind the 64:ff9b:: and 2002:: prefixes, percent escapes and other Unicode spellings.
// In each of them the message keeps the host exactly as written, trailing dots included, while
// tab, newline and carriage return are dropped from it.
#define PRIVATE(host) "HTTP URI host `" host "` is not allowed (private or loopback address)"

// localhost, in any case, in brackets or with a trailing dot, carries "(loopback)"; names ending
// in .local or .localhost are refused with no reason in parentheses. The host is what follows the
// last '@' before any '/', '?' or '#', and a zone stays percent-encoded in the message.
// IPv4-mapped, link-local fe80 to febf, fc and fd, unspecified and loopback IPv6 addresses all
// count as private. A scheme other than lowercase http or https, or a host that is empty or holds
// only a port, user information or empty brackets, reports "missing host" with the whole URI.
INSTANTIATE_TEST_SUITE_P(
    Refused, HttpHostCheck,
    ::testing::Values(
        HostCase{"http://localhost/", "HTTP URI host `localhost` is not allowed (loopback)"},
        HostCase{"https://LOCALHOST:8443/x", "HTTP URI host `LOCALHOST` is not allowed (loopback)"},
        HostCase{"http://[localhost]/", "HTTP URI host `localhost` is not allowed (loopback)"},
        HostCase{"http://127.0.0.1/", PRIVATE("127.0.0.1")},
        HostCase{"http://127.255.255.254:80/", PRIVATE("127.255.255.254")},
        HostCase{"http://10.1.2.3/", PRIVATE("10.1.2.3")},
        HostCase{"http://172.16.0.1/", PRIVATE("172.16.0.1")},
        HostCase{"http://172.31.0.1/", PRIVATE("172.31.0.1")},
        HostCase{"http://192.168.1.1/", PRIVATE("192.168.1.1")},
        HostCase{"http://169.254.0.1/", PRIVATE("169.254.0.1")},
        HostCase{"http://0.0.0.0/", PRIVATE("0.0.0.0")},
        HostCase{"http://0.1.2.3/", PRIVATE("0.1.2.3")},
        HostCase{"http://255.255.255.255/", PRIVATE("255.255.255.255")},
        HostCase{"http://[::1]/", PRIVATE("::1")}, HostCase{"http://[::1]:8080/", PRIVATE("::1")},
        HostCase{"http://[0:0:0:0:0:0:0:1]/", PRIVATE("0:0:0:0:0:0:0:1")},
        HostCase{"http://[::]/", PRIVATE("::")}, HostCase{"http://[fe80::1]/", PRIVATE("fe80::1")},
        HostCase{"http://[febf::1]/", PRIVATE("febf::1")},
        HostCase{"http://[fd00::1]/", PRIVATE("fd00::1")},
        HostCase{"http://[FC00::1]/", PRIVATE("FC00::1")},
        // The IPv4-mapped forms name the same IPv4 hosts.
        HostCase{"http://[::ffff:127.0.0.1]/", PRIVATE("::ffff:127.0.0.1")},
        HostCase{"http://[::ffff:7f00:1]/", PRIVATE("::ffff:7f00:1")},
        HostCase{"http://[::FFFF:10.0.0.1]/", PRIVATE("::FFFF:10.0.0.1")},
        HostCase{"http://[0:0:0:0:0:ffff:c0a8:101]/", PRIVATE("0:0:0:0:0:ffff:c0a8:101")},
        HostCase{"http://[::ffff:169.254.169.254]/", PRIVATE("::ffff:169.254.169.254")},
        HostCase{"http://[::ffff:0.0.0.0]/", PRIVATE("::ffff:0.0.0.0")},
        HostCase{"http://[::ffff:255.255.255.255]/", PRIVATE("::ffff:255.255.255.255")},
        // A zone names an interface of the same link-local host.
        HostCase{"http://[fe80::1%25eth0]/", PRIVATE("fe80::1%25eth0")},
        HostCase{"http://printer.local/", "HTTP URI host `printer.local` is not allowed"},
        HostCase{"http://app.localhost:3000/", "HTTP URI host `app.localhost` is not allowed"},
        // User information is not the host; the host after the last '@' is.
        HostCase{"http://example.com@127.0.0.1/", PRIVATE("127.0.0.1")},
        HostCase{"http://a@b@[::1]/", PRIVATE("::1")},
        // The authority ends at the query or fragment, as for any client.
        HostCase{"http://127.0.0.1#@example.com/", PRIVATE("127.0.0.1")},
        HostCase{"http://127.0.0.1?@example.com/", PRIVATE("127.0.0.1")},
        HostCase{"http:///path", "invalid HTTP URI (missing host): http:///path"},
        HostCase{"http://", "invalid HTTP URI (missing host): http://"},
        HostCase{"https://user@/x", "invalid HTTP URI (missing host): https://user@/x"},
        HostCase{"http://:8080/", "invalid HTTP URI (missing host): http://:8080/"},
        HostCase{"http://[]/", "invalid HTTP URI (missing host): http://[]/"},
        HostCase{"HTTP://example.com/", "invalid HTTP URI (missing host): HTTP://example.com/"},
        HostCase{"ftp://example.com/", "invalid HTTP URI (missing host): ftp://example.com/"}));

INSTANTIATE_TEST_SUITE_P(
    Accepted, HttpHostCheck,
    ::testing::Values(
        HostCase{"http://172.32.0.1/", nullptr}, HostCase{"http://172.15.0.1/", nullptr},
        HostCase{"http://192.169.0.1/", nullptr}, HostCase{"http://169.255.0.1/", nullptr},
        HostCase{"http://100.63.255.255/", nullptr}, HostCase{"http://100.128.0.1/", nullptr},
        HostCase{"http://223.255.255.255/", nullptr}, HostCase{"http://[2001:db8::1]/", nullptr},
        HostCase{"http://[fec0::1]/", nullptr}, HostCase{"http://[::ffff:8.8.8.8]/", nullptr},
        HostCase{"http://[::8.8.8.8]/", nullptr}, HostCase{"http://[64:ff9b::808:808]/", nullptr},
        HostCase{"http://[2002:808:808::1]/", nullptr}, HostCase{"http://[fe00::1]/", nullptr},
        HostCase{"https://example.com/a.csv", nullptr},
        HostCase{"https://example.com:8443", nullptr},
        HostCase{"http://127.0.0.1@example.com/", nullptr},
        HostCase{"http://localhost.example.com/", nullptr},
        HostCase{"http://example.com?next=127.0.0.1", nullptr},
        HostCase{"http://example.com/\\@127.0.0.1", nullptr},
        // Names that only look numeric, and numbers no client reads as IPv4.
        HostCase{"http://1e100.net/", nullptr}, HostCase{"http://0x10.example/", nullptr},
        HostCase{"http://123.example.com/", nullptr}, HostCase{"http://example.0x7f/", nullptr},
        HostCase{"http://8.8.8.8.8/", nullptr}, HostCase{"http://4294967296/", nullptr},
        HostCase{"http://0x1ffffffff/", nullptr}, HostCase{"http://08.1/", nullptr},
        HostCase{"http://8.8.8.8/", nullptr}, HostCase{"http://134744072/", nullptr},
        // Internationalised names stay names.
        HostCase{"http://b\u00fccher.example/", nullptr},
        HostCase{"http://%E4%BE%8B.example/", nullptr}, HostCase{"http://%zz.example/", nullptr},
        HostCase{"http://%FF%FE.example/", nullptr}));

// Every spelling by which common clients reach the local machine or a private
// network: numeric IPv4 forms, letter case and trailing dots, IPv6 forms that
// carry a private IPv4 address, characters that parsers remove or decode, and
// the ranges beyond the classic private ones.
INSTANTIATE_TEST_SUITE_P(
    Spellings, HttpHostCheck,
    ::testing::Values(
        HostCase{"http://2130706433/", PRIVATE("2130706433")},
        HostCase{"http://0x7f.1/", PRIVATE("0x7f.1")},
        HostCase{"http://0x7f000001/", PRIVATE("0x7f000001")},
        HostCase{"http://0X7F000001/", PRIVATE("0X7F000001")},
        HostCase{"http://017700000001/", PRIVATE("017700000001")},
        HostCase{"http://0177.0.0.1/", PRIVATE("0177.0.0.1")},
        HostCase{"http://127.1/", PRIVATE("127.1")},
        HostCase{"http://127.0.1/", PRIVATE("127.0.1")}, HostCase{"http://0/", PRIVATE("0")},
        HostCase{"http://0x/", PRIVATE("0x")}, HostCase{"http://10.1/", PRIVATE("10.1")},
        HostCase{"http://2852039166/", PRIVATE("2852039166")},
        HostCase{"http://0xa9.0xfe.0xa9.0xfe/", PRIVATE("0xa9.0xfe.0xa9.0xfe")},
        HostCase{"http://192.11010305/", PRIVATE("192.11010305")},
        // inet_aton, and so getaddrinfo, stops at white space.
        HostCase{"http://127.0.0.1 x/", PRIVATE("127.0.0.1 x")},
        HostCase{"http://localhost./", "HTTP URI host `localhost.` is not allowed (loopback)"},
        HostCase{"http://127.0.0.1./", PRIVATE("127.0.0.1.")},
        HostCase{"http://127.0.0.1../", PRIVATE("127.0.0.1..")},
        HostCase{"http://foo.localhost./", "HTTP URI host `foo.localhost.` is not allowed"},
        HostCase{"http://FOO.LOCALHOST/", "HTTP URI host `FOO.LOCALHOST` is not allowed"},
        HostCase{"http://printer.LOCAL/", "HTTP URI host `printer.LOCAL` is not allowed"},
        HostCase{"http://printer.local./", "HTTP URI host `printer.local.` is not allowed"},
        HostCase{"http://[::127.0.0.1]/", PRIVATE("::127.0.0.1")},
        HostCase{"http://[64:ff9b::127.0.0.1]/", PRIVATE("64:ff9b::127.0.0.1")},
        HostCase{"http://[64:ff9b::a00:1]/", PRIVATE("64:ff9b::a00:1")},
        HostCase{"http://[::ffff:0:127.0.0.1]/", PRIVATE("::ffff:0:127.0.0.1")},
        HostCase{"http://[2002:7f00:1::]/", PRIVATE("2002:7f00:1::")},
        HostCase{"http://[2002:c0a8:101::1]/", PRIVATE("2002:c0a8:101::1")},
        HostCase{"http://local\thost/", "HTTP URI host `localhost` is not allowed (loopback)"},
        HostCase{"http://127.0.0.\n1/", PRIVATE("127.0.0.1")},
        HostCase{"http://\r[::1]/", PRIVATE("::1")},
        HostCase{"http://127.0.0.1\\@example.com/", PRIVATE("127.0.0.1")},
        HostCase{"http://example.com\\@127.0.0.1/", PRIVATE("127.0.0.1")},
        HostCase{"http://%31%32%37.0.0.1/", PRIVATE("%31%32%37.0.0.1")},
        HostCase{"http://%6c%6F%63%61%6c%68%6f%73%74/",
                 "HTTP URI host `%6c%6F%63%61%6c%68%6f%73%74` is not allowed (loopback)"},
        HostCase{"http://127.0.0.1%00.example.com/", PRIVATE("127.0.0.1%00.example.com")},
        HostCase{"http://\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54/",
                 "HTTP URI host `\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54` is "
                 "not allowed (loopback)"},
        HostCase{"http://\uff11\uff12\uff17\uff0e\uff10\uff0e\uff10\uff0e\uff11/",
                 PRIVATE("\uff11\uff12\uff17\uff0e\uff10\uff0e\uff10\uff0e\uff11")},
        HostCase{"http://127\u30020\u30020\u30021/", PRIVATE("127\u30020\u30020\u30021")},
        HostCase{"http://127\uff610\uff610\uff611/", PRIVATE("127\uff610\uff610\uff611")},
        HostCase{"http://loc\u00adalhost/",
                 "HTTP URI host `loc\u00adalhost` is not allowed (loopback)"},
        HostCase{"http://\u24db\u24de\u24d2\u24d0\u24db.example.\u24db\u24de\u24d2\u24d0\u24db/",
                 "HTTP URI host `\u24db\u24de\u24d2\u24d0\u24db.example.\u24db\u24de\u24d2"
                 "\u24d0\u24db` is not allowed"},
        HostCase{"http://100.64.0.1/", PRIVATE("100.64.0.1")},
        HostCase{"http://100.127.255.254/", PRIVATE("100.127.255.254")},
        HostCase{"http://224.0.0.1/", PRIVATE("224.0.0.1")},
        HostCase{"http://239.255.255.250/", PRIVATE("239.255.255.250")},
        HostCase{"http://[ff02::1]/", PRIVATE("ff02::1")},
        HostCase{"http://[::ffff:224.0.0.251]/", PRIVATE("::ffff:224.0.0.251")}));

}  // namespace
}  // namespace lorewood
