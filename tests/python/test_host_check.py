"""The HTTP host check against the host a client really contacts.

Each refused spelling is first read the way clients read it (Python's own
urlsplit and socket functions, and the WHATWG URL standard where it differs),
so the table shows that every refusal keeps a request off the local machine or
a private network, and that the reader refuses it with the usual message."""

from __future__ import annotations

import ipaddress
import socket
import urllib.parse

import _lorewood
import pytest

PRIVATE = "is not allowed (private or loopback address)"

# (URI, host shown in the message, end of the message)
REFUSED = [
    # Numeric IPv4 forms: one to four parts, decimal, octal or hexadecimal.
    ("http://2130706433/", "2130706433", PRIVATE),
    ("http://0x7f.1/", "0x7f.1", PRIVATE),
    ("http://0x7f000001/", "0x7f000001", PRIVATE),
    ("http://017700000001/", "017700000001", PRIVATE),
    ("http://0177.0.0.1/", "0177.0.0.1", PRIVATE),
    ("http://127.1/", "127.1", PRIVATE),
    ("http://0/", "0", PRIVATE),
    ("http://10.1/", "10.1", PRIVATE),
    ("http://2852039166/", "2852039166", PRIVATE),
    ("http://127.0.0.1 x/", "127.0.0.1 x", PRIVATE),
    # Trailing dots and letter case.
    ("http://localhost./", "localhost.", "is not allowed (loopback)"),
    ("http://127.0.0.1./", "127.0.0.1.", PRIVATE),
    ("http://foo.localhost./", "foo.localhost.", "is not allowed"),
    ("http://FOO.LOCALHOST/", "FOO.LOCALHOST", "is not allowed"),
    ("http://printer.LOCAL/", "printer.LOCAL", "is not allowed"),
    # IPv6 forms that carry a private IPv4 address.
    ("http://[::127.0.0.1]/", "::127.0.0.1", PRIVATE),
    ("http://[64:ff9b::127.0.0.1]/", "64:ff9b::127.0.0.1", PRIVATE),
    ("http://[::ffff:0:127.0.0.1]/", "::ffff:0:127.0.0.1", PRIVATE),
    ("http://[2002:7f00:1::]/", "2002:7f00:1::", PRIVATE),
    # Characters that parsers remove, end the authority with, or decode.
    ("http://local\thost/", "localhost", "is not allowed (loopback)"),
    ("http://127.0.0.\n1/", "127.0.0.1", PRIVATE),
    ("http://127.0.0.1\\@example.com/", "127.0.0.1", PRIVATE),
    ("http://example.com\\@127.0.0.1/", "127.0.0.1", PRIVATE),
    ("http://%31%32%37.0.0.1/", "%31%32%37.0.0.1", PRIVATE),
    ("http://127.0.0.1%00.example.com/", "127.0.0.1%00.example.com", PRIVATE),
    *[
        (f"http://{host}/", host, ending)
        for host, ending in [
            ("\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54", "is not allowed (loopback)"),
            ("\uff11\uff12\uff17\uff0e\uff10\uff0e\uff10\uff0e\uff11", PRIVATE),
        ]
    ],
    ("http://127\u30020\u30020\u30021/", "127\u30020\u30020\u30021", PRIVATE),
    ("http://loc\u00adalhost/", "loc\u00adalhost", "is not allowed (loopback)"),
    # Carrier-grade NAT and multicast.
    ("http://100.64.0.1/", "100.64.0.1", PRIVATE),
    ("http://100.127.255.254/", "100.127.255.254", PRIVATE),
    ("http://224.0.0.1/", "224.0.0.1", PRIVATE),
    ("http://239.255.255.250/", "239.255.255.250", PRIVATE),
    ("http://[ff02::1]/", "ff02::1", PRIVATE),
]

LOCAL_NAMES = ("localhost",)
LOCAL_SUFFIXES = (".localhost", ".local")
LAKE = '[[lakehouse.remote_sources]]\nuri = "s3://bucket/"\nformat = "csv"\n'
CGNAT = ipaddress.ip_network("100.64.0.0/10")


def readings(uri: str) -> list[str]:
    """The hosts clients take from `uri`: urlsplit as Python reads it (tab, CR
    and LF removed, '\\' an ordinary character) and as WHATWG parsers read an
    http(s) URL, where '\\' is a '/'."""
    hosts = []
    for text in (uri, uri.replace("\\", "/")):
        host = urllib.parse.urlsplit(text).hostname
        if host and host not in hosts:
            hosts.append(host)
    return hosts


def lookup(host: str) -> str:
    """What a resolver is asked: percent-decoded (WHATWG decodes hosts), IDNA
    mapped with Python's codec (as socket.getaddrinfo encodes names), cut at a
    NUL as a C string is, one trailing dot dropped (an absolute DNS name)."""
    host = urllib.parse.unquote(host)
    if not host.isascii():
        host = host.encode("idna").decode("ascii")
    host = host.split("\0")[0]
    return host[:-1] if host.endswith(".") else host


def carried_ipv4(address: ipaddress.IPv6Address) -> ipaddress.IPv4Address | None:
    packed = address.packed
    if address.ipv4_mapped or address.sixtofour:
        return address.ipv4_mapped or address.sixtofour
    if packed[:12] == bytes(12) or packed[:12] == bytes(8) + b"\xff\xff\0\0":
        return ipaddress.IPv4Address(packed[12:])  # compatible, translated
    if packed[:12] == b"\0\x64\xff\x9b" + bytes(8):
        return ipaddress.IPv4Address(packed[12:])  # NAT64
    return None


def is_local_address(address) -> bool:
    if isinstance(address, ipaddress.IPv6Address) and carried_ipv4(address):
        address = carried_ipv4(address)
    return not address.is_global or address.is_multicast or address in CGNAT


def reaches_local(host: str) -> bool:
    name = lookup(host)
    try:
        return is_local_address(ipaddress.ip_address(name))
    except ValueError:
        pass
    try:
        # getaddrinfo reads numeric hosts with inet_aton before any lookup.
        return is_local_address(ipaddress.IPv4Address(socket.inet_aton(name)))
    except OSError:
        pass
    name = name.lower()
    return name in LOCAL_NAMES or name.endswith(LOCAL_SUFFIXES)


@pytest.fixture(scope="module")
def opened(tmp_path_factory):
    """One root with a node per spelling, its index and a lakehouse reader."""
    top = tmp_path_factory.mktemp("hosts")
    root = top / "graph"
    root.mkdir()
    for k, (uri, _, _) in enumerate(REFUSED):
        (root / f"n{k}.md").write_text(
            f"---\nid: n{k}\ntype: note\nsource: {yaml_double_quoted(uri)}\n---\n",
            encoding="utf-8",
        )
    config_path = top / "lorewood.toml"
    config_path.write_text('[storage]\nmode = "lakehouse"\nroot_path = "graph"\n' + LAKE)
    config = _lorewood.load_config(str(config_path))
    return config.open_index(), config.open_lakehouse_reader()


def yaml_double_quoted(text: str) -> str:
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return '"' + escaped.replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r") + '"'


@pytest.mark.parametrize(("k", "case"), list(enumerate(REFUSED)), ids=[u for u, _, _ in REFUSED])
def test_refused_spellings_reach_a_local_host(opened, k, case):
    uri, shown, ending = case
    assert any(reaches_local(host) for host in readings(uri)), readings(uri)
    index, reader = opened
    with pytest.raises(_lorewood.LorewoodError) as caught:
        reader.read_node(index, f"n{k}")
    message = caught.value.args[0]
    assert message == f"lakehouse error: HTTP URI host `{shown}` {ending}"


@pytest.mark.parametrize(
    "uri",
    [
        "http://8.8.8.8/",
        "http://134744072/",
        "http://[::ffff:8.8.8.8]/",
        "http://[2002:808:808::1]/",
        "http://1e100.net/",
        "http://100.128.0.1/",
        "http://b\u00fccher.example/",
    ],
)
def test_public_spellings_pass(tmp_path, graph, uri):
    assert not any(reaches_local(host) for host in readings(uri))
    graph.node("n.md", "n", frontmatter=f"source: {yaml_double_quoted(uri)}\n")
    config_path = tmp_path / "lorewood.toml"
    config_path.write_text('[storage]\nmode = "lakehouse"\nroot_path = "graph"\n' + LAKE)
    config = _lorewood.load_config(str(config_path))
    content = config.open_lakehouse_reader().read_node(config.open_index(), "n").content
    assert (content.kind, content.uri) == ("external_asset", uri)
