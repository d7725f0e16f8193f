/*
 * Tests that the frontmatter YAML writer produces text that its own reader, and PyYAML's
 * safe_load, turn back into exactly the values written. A shared list of awkward strings is
 * planted by record_holding into every slot of a NodeMetadata. The record is written with
 * serialize_markdown_node or write_frontmatter_yaml, then read again with parse_markdown_node or
 * parse_yaml and compared. Other tests pin the exact layout and escaping of a record, how floats
 * are spelled, round trips of each value kind, and the errors for inputs the writer refuses. The
 * interop test writes one large mapping and a Python literal of it to a temporary directory, and a
 * Python script compares the two.
 */
#include "node/frontmatter/yaml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "node/frontmatter/yaml_reader.h"
#include "node/node.h"
#include "node/yaml_test_support.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

// Shorthand for a string scalar, used throughout; the argument is moved into the value.
YamlValue str(std::string s) { return YamlValue::string(std::move(s)); }

// Strings that tempt a writer into output that reads back as something else.
const std::vector<std::string>& tricky_strings() {
  // Built once, on the first call, as a function-local static, so each test walks the same vector
  // without copying it. Entries holding an embedded NUL use the length-taking std::string
  // constructor, because a plain literal would stop at the NUL. The two adjacent literals near the
  // end join into one entry, and the split keeps the letters after the escape from being read as
  // more hex digits.
  static const std::vector<std::string> strings = {"",
                                                   " ",
                                                   "~",
                                                   "null",
                                                   "Null",
                                                   "NULL",
                                                   "true",
                                                   "False",
                                                   "yes",
                                                   "No",
                                                   "ON",
                                                   "off",
                                                   "y",
                                                   "N",
                                                   "0",
                                                   "123",
                                                   "-7",
                                                   "+5",
                                                   "007",
                                                   "08",
                                                   "0x1F",
                                                   "0o17",
                                                   "0b101",
                                                   "1_000",
                                                   "12:30",
                                                   "190:20:30",
                                                   "1.5",
                                                   "1e3",
                                                   "1.0e+20",
                                                   ".5",
                                                   ".inf",
                                                   "-.Inf",
                                                   ".NaN",
                                                   "1.2.3",
                                                   "99999999999999999999",
                                                   "2024-01-01",
                                                   "2001-12-14t21:59:43.10-05:00",
                                                   "2001-12-14 21:59:43.10 -5",
                                                   "<<",
                                                   "=",
                                                   "a\n",
                                                   "a\n\n",
                                                   "\n",
                                                   "\na",
                                                   "a\nb",
                                                   "a\n b",
                                                   " lead",
                                                   "trail ",
                                                   "  a\nb",
                                                   "a\nb ",
                                                   "a\n\nb",
                                                   "a\n  \nb",
                                                   "tab\there",
                                                   "a\n\tb",
                                                   "\tfirst\nsecond",
                                                   "x\t\ny",
                                                   "\xF0\x9F\x9A\x80\n\xF0\x9F\x9A\x80",
                                                   "\t",
                                                   "\r\n",
                                                   "a\rb",
                                                   "a\r\nb\r\n",
                                                   "#x",
                                                   "a #b",
                                                   "a#b",
                                                   "- x",
                                                   "-",
                                                   "--",
                                                   "---",
                                                   "--- x",
                                                   "...",
                                                   ": x",
                                                   "a: b",
                                                   "a:",
                                                   "?",
                                                   "? x",
                                                   "!tag",
                                                   "&a",
                                                   "*a",
                                                   "%x",
                                                   "@x",
                                                   "`x",
                                                   "{a}",
                                                   "[a]",
                                                   "'q'",
                                                   "\"q\"",
                                                   "a'b",
                                                   "back\\slash",
                                                   "|",
                                                   ">",
                                                   "x\n---\ny",
                                                   "x\n---",
                                                   "caf\xC3\xA9",
                                                   "\xF0\x9F\x98\x80 emoji",
                                                   "nbsp\xC2\xA0",
                                                   "\xE3\x80\x80wide",
                                                   "line\xE2\x80\xA8sep",
                                                   "nel\xC2\x85x",
                                                   "\xEF\xBB\xBF"
                                                   "bom",
                                                   std::string("nul\0byte", 8),
                                                   std::string(300, 'k'),
                                                   "ctrl\x01",
                                                   "del\x7F"};
  return strings;
}

// A record whose every string field, and extra keys and values, hold `s`;
// "zzz" is the last key, so `s` also stands at the very end of the text.
NodeMetadata record_holding(const std::string& s) {
  NodeMetadata m;
  m.id = s;
  m.node_type = s;
  m.source = s;
  m.links = {s, s};
  // The key itself contains s, so s is also tested inside a top-level key; an empty s gives the
  // key "k ".
  m.extra["k " + s] = str(s);
  m.extra["nested"] = YamlValue::mapping(
      {{str(s), YamlValue::sequence({str(s), YamlValue::mapping({{str("v"), str(s)}})})}});
  // A tagged scalar checks that s still reads back when it follows a tag.
  m.extra["tagged"] = YamlValue::tagged("!t", str(s));
  m.extra["zzz"] = str(s);
  return m;
}

TEST(YamlWriter, TrickyStringsRoundTripInEveryPosition) {
  for (const std::string& s : tricky_strings()) {
    NodeMetadata m = record_holding(s);
    // Fixed id and type keep the record acceptable to serialize_markdown_node even for strings
    // such as the empty one; the second half of the loop puts s in these fields through
    // write_frontmatter_yaml.
    m.id = "id";
    m.node_type = "note";
    auto text = serialize_markdown_node(m, "body\n");
    ASSERT_TRUE(text) << text.error();
    auto parsed = parse_markdown_node(*text, "n.md");
    ASSERT_TRUE(parsed) << parsed.error() << "\n" << *text;
    // Streaming *text prints the produced document on failure, which shows which quoting choice
    // went wrong.
    EXPECT_EQ(parsed->metadata, m) << *text;
    EXPECT_EQ(parsed->body, "body\n");

    // The same string as id and type: the blank check aside, it comes back.
    NodeMetadata as_fields = record_holding(s);
    // Here id and type hold s itself, including blank values, and write_frontmatter_yaml must
    // still succeed.
    auto yaml = write_frontmatter_yaml(as_fields);
    ASSERT_TRUE(yaml) << yaml.error();
    auto value = parse_yaml(*yaml);
    ASSERT_TRUE(value) << value.error() << "\n" << *yaml;
    // Index 0 and 1 are id and type, relying on the writer emitting those keys first, as
    // LayoutOfARecord pins.
    EXPECT_EQ(value->as_mapping()[0].second, str(s)) << *yaml;
    EXPECT_EQ(value->as_mapping()[1].second, str(s)) << *yaml;
  }
}

// Pins the exact text: id, type, source and links come first, then the extra keys as a, b, c, d,
// although they were inserted as b, a, c, d.
TEST(YamlWriter, LayoutOfARecord) {
  NodeMetadata m;
  // '123' and 'true' must be single-quoted so they read back as strings, not as an integer and a
  // boolean.
  m.id = "123";
  m.node_type = "true";
  m.source = "s3://bucket/key";
  m.links = {"beta", "gamma"};
  m.extra["b"] = YamlValue::sequence({YamlValue::integer(1), YamlValue::null()});
  // A multi-line string without a final newline becomes a |- literal block, indented two spaces.
  m.extra["a"] = str("line one\nline two");
  // A non-string key is written bare, so the integer key 1 appears as "1: x" under c.
  m.extra["c"] = YamlValue::mapping({{YamlValue::integer(1), str("x")}});
  // A string ending in a newline is written double-quoted with \n escaped, not as a block.
  m.extra["d"] = str("trailing\n");
  auto yaml = write_frontmatter_yaml(m);
  ASSERT_TRUE(yaml) << yaml.error();
  // Sequence items under a key start at the key's own column ("- beta"), while nested mapping
  // entries are indented two spaces.
  EXPECT_EQ(*yaml,
            "id: '123'\n"
            "type: 'true'\n"
            "source: s3://bucket/key\n"
            "links:\n"
            "- beta\n"
            "- gamma\n"
            "a: |-\n"
            "  line one\n"
            "  line two\n"
            "b:\n"
            "- 1\n"
            "- null\n"
            "c:\n"
            "  1: x\n"
            "d: \"trailing\\n\"\n");
}

// Emoji and tabs in literal blocks are written as they are, so that files stay
// pleasant to edit; a tab elsewhere, and unprintable characters, are escaped.
TEST(YamlWriter, WritesEmojiAndTabsAsTheyAre) {
  NodeMetadata m;
  m.id = "\xF0\x9F\x9A\x80 launch";
  m.node_type = "note";
  m.extra["code"] = str("if x:\n\treturn \xF0\x9F\x98\x80\nend");
  // Block scalars nested in a sequence and in a mapping item indent from their parent: two spaces
  // for an item after "- ", four for a value under "- k:".
  m.extra["list"] =
      YamlValue::sequence({str("one\n\ttwo"), YamlValue::mapping({{str("k"), str("a\n\tb")}})});
  // A tab outside a block scalar is escaped as \t inside double quotes.
  m.extra["tab"] = str("a\tb");
  // The value under bom holds a byte that must not be written raw and a control byte; both come
  // out escaped in double quotes, as the expected text shows.
  m.extra["bom"] = str("\xEF\xBB\xBFx\x01");
  auto yaml = write_frontmatter_yaml(m);
  ASSERT_TRUE(yaml) << yaml.error();
  EXPECT_EQ(*yaml,
            "id: \xF0\x9F\x9A\x80 launch\n"
            "type: note\n"
            "bom: \"\\uFEFFx\\x01\"\n"
            "code: |-\n"
            "  if x:\n"
            "  \treturn \xF0\x9F\x98\x80\n"
            "  end\n"
            "list:\n"
            "- |-\n"
            "  one\n"
            "  \ttwo\n"
            "- k: |-\n"
            "    a\n"
            "    \tb\n"
            "tab: \"a\\tb\"\n");
  // The YAML is wrapped in --- fences by hand to check that the reader gets the same metadata;
  // matching the expected text alone would not prove that.
  auto parsed = parse_markdown_node("---\n" + *yaml + "---\n", "n.md");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->metadata, m);
}

TEST(YamlWriter, FloatsKeepADecimalPoint) {
  struct Case {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each float keeps a decimal point so it reads back as a float, not an integer: 1.0 rather than
  // 1, and 1e20 as 1.0e+20. Infinities use the YAML .inf spelling, and -0.0 keeps its sign.
  for (Case c : {Case{1.0, "1.0"}, Case{1e20, "1.0e+20"}, Case{1.5, "1.5"}, Case{-0.0, "-0.0"},
                 Case{1e-7, "1.0e-07"}, Case{0.1, "0.1"}, Case{inf, ".inf"}, Case{-inf, "-.inf"}}) {
    EXPECT_EQ(format_yaml_float(c.value), c.text);
    auto text = write_yaml(YamlValue::floating(c.value));
    ASSERT_TRUE(text);
    EXPECT_EQ(*parse_yaml(*text), YamlValue::floating(c.value)) << *text;
  }
  // NaN is checked only by its text, because NaN never compares equal and a round trip through
  // EXPECT_EQ would fail.
  EXPECT_EQ(format_yaml_float(std::nan("")), ".nan");
}

TEST(YamlWriter, ValuesRoundTrip) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Covers both ends of the integer kinds, the smallest positive subnormal double, empty
  // collections, keys of each scalar kind plus a sequence used as a key, and tags on scalars,
  // sequences and mappings.
  std::vector<YamlValue> values = {
      YamlValue::null(),
      YamlValue::boolean(false),
      YamlValue::integer(std::numeric_limits<std::int64_t>::min()),
      YamlValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max()),
      YamlValue::floating(5e-324),
      YamlValue::floating(nan),
      YamlValue::sequence({}),
      YamlValue::mapping({}),
      YamlValue::mapping({{YamlValue::null(), str("n")},
                          {YamlValue::boolean(true), str("t")},
                          {YamlValue::integer(-3), str("i")},
                          {YamlValue::floating(2.5), str("f")},
                          {str("yes"), str("s")},
                          {YamlValue::sequence({str("k")}), str("complex key")}}),
      YamlValue::tagged("!secret", YamlValue::integer(12)),
      YamlValue::tagged("!secret", str("12")),
      YamlValue::tagged("!pair", YamlValue::sequence({YamlValue::integer(1), YamlValue::null()})),
      YamlValue::tagged("tag:example.com,2000:thing", YamlValue::mapping({{str("a"), str("b")}})),
      YamlValue::tagged("tag:yaml.org,2002:binary", str("AAAA")),
  };
  for (const YamlValue& value : values) {
    auto text = write_yaml(value);
    ASSERT_TRUE(text) << text.error();
    auto back = parse_yaml(*text);
    ASSERT_TRUE(back) << back.error() << "\n" << *text;
    // NaN is compared with isnan, since NaN never equals itself.
    if (value.kind() == YamlValue::Kind::Float && std::isnan(value.as_float())) {
      EXPECT_TRUE(std::isnan(back->as_float()));
    } else {
      EXPECT_EQ(*back, value) << *text;
    }
  }
}

TEST(YamlWriter, RefusesWhatCannotBeReadBack) {
  NodeMetadata m;
  m.id = "a";
  m.node_type = "note";
  // An extra key that names a field of the node is refused, with the exact message below.
  m.extra["source_uri"] = str("x");
  auto yaml = write_frontmatter_yaml(m);
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error(), "extra key `source_uri` names a field of the node");

  m.extra.clear();
  YamlValue deep = YamlValue::null();
  // Null wrapped in kYamlMaxDepth sequences and placed under the top-level mapping is one level
  // past the limit; the message says 256, so kYamlMaxDepth is expected to be 256.
  for (std::size_t k = 0; k < kYamlMaxDepth; ++k) deep = YamlValue::sequence({std::move(deep)});
  m.extra["deep"] = deep;  // one level too deep below the top-level mapping
  yaml = write_frontmatter_yaml(m);
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error(), "value nested deeper than 256 levels");
  // Unwrapping one sequence brings the value exactly to the limit, which must both write and
  // parse.
  m.extra["deep"] = deep.as_sequence()[0];
  EXPECT_TRUE(parse_yaml(*write_frontmatter_yaml(m)));

  m.extra.clear();
  // A byte that is not valid UTF-8, placed in a link, makes the whole write fail.
  m.links = {"bad \xFF utf-8"};
  yaml = write_frontmatter_yaml(m);
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error(), "string is not valid UTF-8");

  // A tag applied directly to another tagged value is refused by write_yaml.
  EXPECT_FALSE(write_yaml(YamlValue::tagged("!a", YamlValue::tagged("!b", str("x")))));
}

// A Python expression that builds the value `value` should read as.
std::string python_literal(const YamlValue& value) {
  // Strings go through hex of their bytes, so any byte, including NUL or a quote, reaches Python
  // without Python's escaping rules. Floats use C's %a hex form, which float.fromhex reads back
  // exactly. NaN and the infinities get their own spellings.
  switch (value.kind()) {
    case YamlValue::Kind::Null: return "None";
    case YamlValue::Kind::Bool: return value.as_bool() ? "True" : "False";
    case YamlValue::Kind::Int: return std::to_string(value.as_int());
    case YamlValue::Kind::UInt: return std::to_string(value.as_uint());
    case YamlValue::Kind::Float: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "float.fromhex('%a')", value.as_float());
      return std::isnan(value.as_float()) ? "float('nan')"
             : std::isinf(value.as_float())
                 ? (value.as_float() < 0 ? "float('-inf')" : "float('inf')")
                 : buffer;
    }
    case YamlValue::Kind::String: {
      std::string hex;
      for (unsigned char c : value.as_string()) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
      }
      return "bytes.fromhex('" + hex + "').decode('utf-8')";
    }
    case YamlValue::Kind::Sequence: {
      std::string out = "[";
      for (const YamlValue& item : value.as_sequence()) out += python_literal(item) + ",";
      return out + "]";
    }
    case YamlValue::Kind::Mapping: {
      std::string out = "{";
      for (const auto& [k, v] : value.as_mapping())
        out += python_literal(k) + ":" + python_literal(v) + ",";
      return out + "}";
    }
    // Only the inner value is described; the tag plays no part in the expected Python value.
    case YamlValue::Kind::Tagged: return python_literal(value.tagged_value());
  }
  // Reached only if kind() returns a value outside the enumerators; it also gives the function a
  // return on every path.
  return "None";
}

bool python_yaml_available() {
  // std::system returns 0 only when python3 runs and "import yaml" succeeds; all output is
  // discarded.
  return std::system("python3 -c 'import yaml' >/dev/null 2>&1") == 0;
}

// Every written value reads back the same through PyYAML's safe_load (a YAML
// 1.1 reader): same types (a bool is not an int), same strings, same keys.
TEST(YamlWriterInterop, PyYamlSafeLoadReadsTheSameValues) {
  if (!python_yaml_available()) GTEST_SKIP() << "python3 with PyYAML is not available";
  YamlMapping entries;
  int n = 0;
  for (const std::string& s : tricky_strings()) {
    // Each tricky string is added twice: as a value under a generated key v0, v1, ..., and as a
    // key whose value is "key", so every string is checked in both positions.
    entries.emplace_back(str("v" + std::to_string(n++)), str(s));
    entries.emplace_back(str(s), str("key"));  // the string as a key
  }
  entries.emplace_back(str("ints"),
                       YamlValue::sequence({YamlValue::integer(-5), YamlValue::integer(0),
                                            YamlValue::unsigned_integer(18446744073709551615ULL)}));
  entries.emplace_back(
      str("floats"),
      YamlValue::sequence({YamlValue::floating(1.0), YamlValue::floating(1e20),
                           YamlValue::floating(-2.5e-8), YamlValue::floating(0.1),
                           YamlValue::floating(std::numeric_limits<double>::infinity()),
                           YamlValue::floating(std::nan(""))}));
  entries.emplace_back(str("scalars"),
                       YamlValue::sequence({YamlValue::null(), YamlValue::boolean(true)}));
  // Keys of the int, bool, null and float kinds must come back as those Python types, in this
  // order.
  entries.emplace_back(str("keys"), YamlValue::mapping({{YamlValue::integer(1), str("i")},
                                                        {YamlValue::boolean(false), str("b")},
                                                        {YamlValue::null(), str("n")},
                                                        {YamlValue::floating(2.5), str("f")}}));
  entries.emplace_back(str("empty"), YamlValue::mapping({{str("s"), YamlValue::sequence({})},
                                                         {str("m"), YamlValue::mapping({})}}));
  YamlValue document = YamlValue::mapping(std::move(entries));
  auto yaml = write_yaml(document);
  ASSERT_TRUE(yaml) << yaml.error();

  // TempRoot holds the files in a temporary directory for the length of the test.
  testing::TempRoot dir;
  std::filesystem::path yaml_file = dir.write("doc.yaml", *yaml);
  // The expected file is a single Python expression, which the script evals.
  std::filesystem::path expected_file = dir.write("expected.py", python_literal(document));
  // same() walks both values together. It requires the same Python type at every node, so a bool
  // never passes for an int, and dict keys in the same order; NaN matches NaN. It prints where the
  // first mismatch is and exits 1.
  const char* script =
      "import math, sys, yaml\n"
      "def same(a, b, where):\n"
      "    if type(a) is not type(b):\n"
      "        print(where, 'type', repr(a), repr(b)); return False\n"
      "    if isinstance(a, float) and math.isnan(a): return math.isnan(b)\n"
      "    if isinstance(a, list):\n"
      "        return len(a) == len(b) and all(same(x, y, where + [i]) for i, (x, y) in "
      "enumerate(zip(a, b)))\n"
      "    if isinstance(a, dict):\n"
      "        if list(a.keys()) != list(b.keys()):\n"
      "            print(where, 'keys', [k for k in a if k not in b], [k for k in b if k not in "
      "a]); return False\n"
      "        return all(same(a[k], b[k], where + [k]) for k in a)\n"
      "    if a != b: print(where, repr(a), repr(b))\n"
      "    return a == b\n"
      "expected = eval(open(sys.argv[2], encoding='utf-8').read())\n"
      "got = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))\n"
      "sys.exit(0 if same(expected, got, []) else 1)\n";
  std::filesystem::path script_file = dir.write("check.py", script);
  // Paths are single-quoted for the shell, and 2>&1 sends Python's errors into the pipe so they
  // show up in the failure message.
  std::string command = "python3 '" + script_file.string() + "' '" + yaml_file.string() + "' '" +
                        expected_file.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose returns the wait status, which is 0 only when the script exited with 0.
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output << "\n" << *yaml;
}

}  // namespace
}  // namespace lorewood
