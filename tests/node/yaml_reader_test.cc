/*
 * Checks the YAML reader behind the frontmatter. parse_yaml reads one document into a YamlValue
 * tree under the YAML 1.2 core schema, and parse_yaml_document also reports where each top-level
 * entry sits in the text. The tests cover scalar resolution, standard and custom tags, written key
 * order with non-string keys, alias expansion and exact error positions, including a shifted
 * origin. Others cover text libyaml reads differently from YAML 1.2, duplicate keys in large
 * mappings, and the limits on depth, alias expansion and aliased bytes.
 */
#include "node/frontmatter/yaml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "node/yaml_test_support.h"

namespace lorewood {
namespace {

YamlValue str(const char* s) { return YamlValue::string(s); }
YamlValue i64(std::int64_t i) { return YamlValue::integer(i); }

// The value of `key` in a one-entry document "key: <text>".
YamlValue scalar_of(const std::string& text) {
  // Any result other than a one-entry mapping gives the string <bad>, which no expected value
  // equals.
  auto parsed = parse_yaml("k: " + text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error();
  if (!parsed || !parsed->is_mapping() || parsed->as_mapping().size() != 1)
    return YamlValue::string("<bad>");
  return parsed->as_mapping()[0].second;
}

struct ScalarCase {
  const char* text;
  YamlValue expected;
};

class CoreSchema : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(CoreSchema, ResolvesPlainScalar) {
  EXPECT_EQ(scalar_of(GetParam().text), GetParam().expected) << GetParam().text;
}

const double kInf = std::numeric_limits<double>::infinity();

// Integers past int64 max but within uint64 become unsigned_integer, e.g. 9223372036854775808.
// Leading zeros read as decimal, so 007 is 7. 0x and 0o need digits valid for their base, so 0x
// and 0o8 stay strings. 1e999 overflows to infinity instead of failing, and only the listed
// capitalisations of .inf count.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreSchema,
    ::testing::Values(
        ScalarCase{"~", YamlValue::null()}, ScalarCase{"null", YamlValue::null()},
        ScalarCase{"Null", YamlValue::null()}, ScalarCase{"NULL", YamlValue::null()},
        ScalarCase{"", YamlValue::null()}, ScalarCase{"nULL", str("nULL")},
        ScalarCase{"true", YamlValue::boolean(true)}, ScalarCase{"True", YamlValue::boolean(true)},
        ScalarCase{"TRUE", YamlValue::boolean(true)},
        ScalarCase{"False", YamlValue::boolean(false)},
        // YAML 1.1 booleans are strings under the 1.2 core schema.
        ScalarCase{"yes", str("yes")}, ScalarCase{"off", str("off")},
        ScalarCase{"tRUE", str("tRUE")}, ScalarCase{"0", i64(0)}, ScalarCase{"-17", i64(-17)},
        ScalarCase{"+5", i64(5)}, ScalarCase{"007", i64(7)}, ScalarCase{"0x1F", i64(31)},
        ScalarCase{"0o17", i64(15)}, ScalarCase{"-0x10", i64(-16)},
        ScalarCase{"0b101", str("0b101")}, ScalarCase{"0x", str("0x")},
        ScalarCase{"0o8", str("0o8")}, ScalarCase{"1_000", str("1_000")},
        ScalarCase{"12:30", str("12:30")},
        ScalarCase{"9223372036854775807", i64(std::numeric_limits<std::int64_t>::max())},
        ScalarCase{"-9223372036854775808", i64(std::numeric_limits<std::int64_t>::min())},
        ScalarCase{"9223372036854775808", YamlValue::unsigned_integer(9223372036854775808ULL)},
        ScalarCase{"18446744073709551615", YamlValue::unsigned_integer(18446744073709551615ULL)},
        ScalarCase{"0xFFFFFFFFFFFFFFFF", YamlValue::unsigned_integer(18446744073709551615ULL)},
        // Out of both ranges: kept as the exact digits.
        ScalarCase{"18446744073709551616", str("18446744073709551616")},
        ScalarCase{"-9223372036854775809", str("-9223372036854775809")},
        ScalarCase{"1.5", YamlValue::floating(1.5)}, ScalarCase{"-2.", YamlValue::floating(-2.0)},
        ScalarCase{".5", YamlValue::floating(0.5)}, ScalarCase{"+.5", YamlValue::floating(0.5)},
        ScalarCase{"1e3", YamlValue::floating(1000.0)},
        ScalarCase{"1.0e+20", YamlValue::floating(1e20)},
        ScalarCase{"2E-2", YamlValue::floating(0.02)},
        ScalarCase{"1e999", YamlValue::floating(kInf)},
        ScalarCase{"5.0e-324", YamlValue::floating(5e-324)},
        ScalarCase{".inf", YamlValue::floating(kInf)},
        ScalarCase{"-.Inf", YamlValue::floating(-kInf)},
        ScalarCase{"+.INF", YamlValue::floating(kInf)}, ScalarCase{".inF", str(".inF")},
        ScalarCase{"1.2.3", str("1.2.3")}, ScalarCase{"1e", str("1e")}, ScalarCase{".", str(".")},
        ScalarCase{"-x", str("-x")}, ScalarCase{"2024-01-01", str("2024-01-01")},
        // Quoted and block scalars are strings whatever they look like.
        ScalarCase{"'123'", str("123")}, ScalarCase{"\"true\"", str("true")},
        ScalarCase{"''", str("")}, ScalarCase{"|-\n  12", str("12")}));

// isnan is needed because NaN never compares equal. A sign before .nan is not a float spelling, so
// -.nan stays a string.
TEST(CoreSchema, NanInAllSpellings) {
  for (const char* text : {".nan", ".NaN", ".NAN"}) {
    YamlValue v = scalar_of(text);
    ASSERT_EQ(v.kind(), YamlValue::Kind::Float) << text;
    EXPECT_TRUE(std::isnan(v.as_float()));
  }
  EXPECT_EQ(scalar_of("-.nan"), str("-.nan"));
}

// Standard tags resolve to plain values and convert quoted text, so !!int '12' is the integer 12.
// The verbatim str tag acts as !!str, and a lone ! forces a string.
TEST(YamlReader, StandardTagsGivePlainValues) {
  EXPECT_EQ(scalar_of("!!str 12"), str("12"));
  EXPECT_EQ(scalar_of("!!int '12'"), i64(12));
  EXPECT_EQ(scalar_of("!!float 1"), YamlValue::floating(1.0));
  EXPECT_EQ(scalar_of("!!bool \"true\""), YamlValue::boolean(true));
  EXPECT_EQ(scalar_of("!!null ''"), YamlValue::null());
  EXPECT_EQ(scalar_of("!<tag:yaml.org,2002:str> x"), str("x"));
  EXPECT_EQ(scalar_of("! 12"), str("12"));
  EXPECT_EQ(scalar_of("!!seq [1]"), YamlValue::sequence({i64(1)}));
  EXPECT_EQ(scalar_of("!!map {a: 1}"), YamlValue::mapping({{str("a"), i64(1)}}));
}

// Any other tag wraps the value it would have had untagged. A !! tag outside the resolved set is
// stored in its full tag:yaml.org,2002: form, and a %TAG handle is expanded before storing.
TEST(YamlReader, OtherTagsGiveTaggedValues) {
  EXPECT_EQ(scalar_of("!secret 12"), YamlValue::tagged("!secret", i64(12)));
  EXPECT_EQ(scalar_of("!secret '12'"), YamlValue::tagged("!secret", str("12")));
  EXPECT_EQ(scalar_of("!!binary AAA"), YamlValue::tagged("tag:yaml.org,2002:binary", str("AAA")));
  EXPECT_EQ(scalar_of("!pair [1, 2]"),
            YamlValue::tagged("!pair", YamlValue::sequence({i64(1), i64(2)})));
  auto with_directive = parse_yaml("%TAG !e! tag:example.com,2000:\n---\nk: !e!x {}");
  ASSERT_TRUE(with_directive) << with_directive.error();
  EXPECT_EQ(with_directive->as_mapping()[0].second,
            YamlValue::tagged("tag:example.com,2000:x", YamlValue::mapping({})));
}

TEST(YamlReader, MappingsKeepWrittenOrderAndKeyTypes) {
  // Keys keep their resolved types: 1 is an integer, null is a null and the ? entry is a sequence
  // key, each in written order.
  auto parsed = parse_yaml("b: 1\na: [x, {c: d}]\n1: one\nnull: nothing\n? [k]\n: complex\n");
  ASSERT_TRUE(parsed) << parsed.error();
  YamlValue expected = YamlValue::mapping({
      {str("b"), i64(1)},
      {str("a"), YamlValue::sequence({str("x"), YamlValue::mapping({{str("c"), str("d")}})})},
      {i64(1), str("one")},
      {YamlValue::null(), str("nothing")},
      {YamlValue::sequence({str("k")}), str("complex")},
  });
  EXPECT_EQ(*parsed, expected);
}

// A stream with no document, even one that is blank or holds only comments, reads as null instead
// of failing.
TEST(YamlReader, EmptyStreamsReadAsNull) {
  for (const char* text : {"", "   \n", "# only a comment\n"}) {
    auto parsed = parse_yaml(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->is_null());
  }
}

TEST(YamlReader, AliasesExpandToCopies) {
  auto parsed = parse_yaml("base: &b {x: 1}\nuse: *b\nlist: [&s hi, *s]\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const YamlMapping& m = parsed->as_mapping();
  // Each alias reads back as a value equal to its anchor's, in a mapping and in a sequence.
  EXPECT_EQ(m[1].second, m[0].second);
  EXPECT_EQ(m[2].second, YamlValue::sequence({str("hi"), str("hi")}));
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string expected;
};

class YamlReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(YamlReaderErrors, FailsWithDescription) {
  auto parsed = parse_yaml(GetParam().text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), GetParam().expected);
}

// Line and column are one-based. In DuplicateIntKey the key 0x1 starts at column 11 and resolves
// to 1, so it is a duplicate. The tag errors point at the tag's start, column 4, after `a: `.
INSTANTIATE_TEST_SUITE_P(
    Table, YamlReaderErrors,
    ::testing::Values(
        ErrorCase{"Syntax", "a: 1\nb: [\n",
                  "did not find expected node content at line 3 column 1 "
                  "(while parsing a flow node at line 3 column 1)"},
        ErrorCase{"BadIndent", "a: 1\n  b: 2\n",
                  "mapping values are not allowed in this context at line 2 column 4"},
        ErrorCase{"DuplicateKey", "a: 1\nb: 2\na: 3\n",
                  "duplicate mapping key `a` at line 3 column 1"},
        ErrorCase{"DuplicateQuotedKey", "a: 1\n'a': 2\n",
                  "duplicate mapping key `a` at line 2 column 1"},
        ErrorCase{"DuplicateIntKey", "m: {1: a, 0x1: b}\n",
                  "duplicate mapping key integer `1` at line 1 column 11"},
        ErrorCase{"SecondDocument", "a: 1\n---\nb: 2\n",
                  "expected a single YAML document but found another at line 2 column 1"},
        ErrorCase{"BadIntTag", "a: !!int abc\n",
                  "invalid value `abc` for !!int at line 1 column 4"},
        ErrorCase{"IntTagOutOfRange", "a: !!int 99999999999999999999\n",
                  "integer `99999999999999999999` is out of range for !!int at line 1 column 4"},
        ErrorCase{"BadBoolTag", "a: !!bool yes\n",
                  "invalid value `yes` for !!bool at line 1 column 4"},
        ErrorCase{"SeqTagOnScalar", "a: !!seq x\n",
                  "tag !!seq cannot be applied to a scalar at line 1 column 4"},
        ErrorCase{"MapTagOnSequence", "a: !!map [x]\n",
                  "tag !!map cannot be applied to a sequence at line 1 column 4"},
        ErrorCase{"UndefinedAlias", "a: *nowhere\n",
                  "found undefined alias `nowhere` at line 1 column 4"},
        ErrorCase{"ControlCharacter", "a: b\nc: \x01\n",
                  "control characters are not allowed (#x01) at line 2 column 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid YAML 1.2 that people write and libyaml, a YAML 1.1 reader, refuses or
// reads otherwise: blank lines holding a tab, raw line separators.
TEST(YamlReader, ReadsAsYaml12WhereFrontmatterMeetsIt) {
  const std::string ls = "\xE2\x80\xA8", nel = "\xC2\x85";
  struct Case {
    std::string text;
    YamlValue expected;
  };
  // A line holding only a tab, or spaces and a tab, is skipped. Raw separators stay inside plain,
  // quoted and block scalars instead of breaking lines.
  for (const Case& c : {
           Case{"a: 1\n\t\nb: 2\n \t \n",
                YamlValue::mapping({{str("a"), i64(1)}, {str("b"), i64(2)}})},
           Case{"t: one" + ls + "two\n",
                YamlValue::mapping({{str("t"), YamlValue::string("one" + ls + "two")}})},
           Case{"t: 'a" + nel + "b'\n",
                YamlValue::mapping({{str("t"), YamlValue::string("a" + nel + "b")}})},
           Case{"t: |\n  a" + ls + "b\n",
                YamlValue::mapping({{str("t"), YamlValue::string("a" + ls + "b\n")}})},
           // The placeholder is a character the text does not hold, raw or escaped.
           Case{"t: \"\\uE000\xEE\x80\x81" + ls + "\"\n",
                YamlValue::mapping(
                    {{str("t"), YamlValue::string("\xEE\x80\x80\xEE\x80\x81" + ls)}})},
       }) {
    auto parsed = parse_yaml(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // The contract holds on the rewritten text; positions are the original's.
  auto duplicate = parse_yaml("a: 1\n\t\na: 2\n");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), "duplicate mapping key `a` at line 3 column 1");
  // Inside a block scalar a tab on a blank line may be content: refused as
  // libyaml refuses it rather than read as something else.
  auto in_block = parse_yaml("k: |\n  a\n\t\n  b\n");
  ASSERT_FALSE(in_block);
  EXPECT_NE(in_block.error().find("tab"), std::string::npos) << in_block.error();
  // A text that leaves no placeholder free is refused, never read with the
  // separator taken for a line break ("a b").
  std::string every_two_byte_character = "# ";
  // Appends code points 0x100 through 0x7FF as two-byte UTF-8: lead byte 0xC0|(c>>6), then
  // 0x80|(c&0x3F). For example, 0x100 becomes C4 80.
  for (char32_t c = 0x100; c <= 0x7FF; ++c) {
    every_two_byte_character += static_cast<char>(0xC0 | (c >> 6));
    every_two_byte_character += static_cast<char>(0x80 | (c & 0x3F));
  }
  EXPECT_FALSE(parse_yaml(every_two_byte_character + "\nt: 'a" + nel + "b'\n"));
}

TEST(YamlReader, ManyKeysStillCatchDuplicates) {
  std::string text;
  for (int k = 0; k < 2000; ++k) text += "k" + std::to_string(k) + ": " + std::to_string(k) + "\n";
  ASSERT_TRUE(parse_yaml(text));
  auto parsed = parse_yaml(text + "k1234: again\n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "duplicate mapping key `k1234` at line 2001 column 1");
  // 0.0 and -0.0 are the same key, as are keys equal after resolution.
  EXPECT_FALSE(parse_yaml("{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, 0.0: x, -0.0: y}"));
}

// Null, sequence and mapping keys in a mapping large enough for the hash index:
// equal keys are still caught (the sanitizer build also checks the hashing).
TEST(YamlReader, KeysWithoutBytesInLargeMappings) {
  const std::string eight = "a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, ";
  // Eight string keys plus five without scalar text: null, [x], {y: 1}, [] and {}. All five must
  // stay distinct, giving 13 entries.
  auto parsed = parse_yaml("{" + eight + "~: n, [x]: s, {y: 1}: m, []: e, {}: f}");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->as_mapping().size(), 13u);
  for (const char* twice : {"~: n, null: again", "[x]: s, [x]: t", "{y: 1}: m, {y: 1}: n"})
    EXPECT_FALSE(parse_yaml("{" + eight + twice + "}")) << twice;
}

TEST(YamlReader, ErrorPositionsFollowTheOrigin) {
  auto parsed = parse_yaml("a: 1\na: 2", YamlTextOrigin{5, 9});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "duplicate mapping key `a` at line 6 column 1");
  parsed = parse_yaml("a: !!int x", YamlTextOrigin{5, 9});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "invalid value `x` for !!int at line 5 column 12");
}

TEST(YamlReaderLimits, DeepFlowNestingFailsCleanly) {
  // A hundred thousand open brackets must be refused at the depth limit, not descended.
  std::string text = "k: " + std::string(100000, '[') + std::string(100000, ']');
  auto parsed = parse_yaml(text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "nesting deeper than 256 levels at line 1 column 259");
}

TEST(YamlReaderLimits, DepthLimitIsExact) {
  // nested(n) gives n nested flow sequences, so exactly kYamlMaxDepth levels pass and one more
  // fails.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_yaml(nested(kYamlMaxDepth)));
  EXPECT_FALSE(parse_yaml(nested(kYamlMaxDepth + 1)));
  // An alias cannot smuggle its anchor's depth past the limit.
  std::string deep = nested(kYamlMaxDepth - 1);
  EXPECT_TRUE(parse_yaml("[&a " + deep + ", *a]"));
  auto parsed = parse_yaml("- &a " + deep + "\n- [*a]\n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "nesting deeper than 256 levels at line 2 column 4");
}

TEST(YamlReaderLimits, AliasBombFails) {
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  // Anchors b through j each list ten aliases of the one before, so every level multiplies the
  // expansion by ten. a holds 10 scalars, b 100, and e alone 100000 plus its lists, so the limit
  // trips long before j.
  for (char name = 'b'; name <= 'j'; ++name) {
    text += std::string(1, name) + ": &" + name + " [";
    for (int k = 0; k < 10; ++k) text += std::string(k ? ", *" : "*") + prev;
    text += "]\n";
    prev = name;
  }
  auto parsed = parse_yaml(text);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().find("anchors and aliases expand to more than 100000 nodes"),
            std::string::npos)
      << parsed.error();
}

TEST(YamlReaderLimits, LargeAliasedStringsFail) {
  // A 1 << 20 byte scalar aliased twenty times would copy about 20 MiB while the node count stays
  // small. A byte limit must trip, and only the word bytes in the message is checked.
  std::string text = "a: &a " + std::string(1 << 20, 'x') + "\nb: [";
  for (int k = 0; k < 20; ++k) text += "*a, ";
  text += "]\n";
  auto parsed = parse_yaml(text);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().find("bytes"), std::string::npos) << parsed.error();
}

}  // namespace
}  // namespace lorewood

namespace lorewood {
namespace {

// The text of each top-level entry, from its key to the end of its value.
std::vector<std::string> entry_texts(std::string_view text, const YamlLayout& layout) {
  // Slices key_start up to value_end for each entry, as byte offsets into text.
  std::vector<std::string> texts;
  for (const YamlEntrySpan& entry : layout.entries)
    texts.emplace_back(text.substr(entry.key_start, entry.value_end - entry.key_start));
  return texts;
}

TEST(YamlDocument, LocatesTopLevelEntries) {
  // Spans stop before trailing spaces and comments. A block scalar's span keeps its trailing blank
  // line but not the comment after it, and an empty value's span ends at its colon. The non-ASCII
  // bytes in the first value check that offsets count bytes.
  const std::string text =
      "id: \xC3\xA9\xF0\x9F\x9A\x80 x  # comment\n"
      "'quoted key': !t \"v\"\n"
      "note: |\n  line\n\n# between\n"
      "tags:\n- a\n- [b, c]  # after\n\n"
      "map:\n  k: v\n"
      "flow: {x: 1}\n"
      "empty:\n"
      "last: &a 1\n";
  const std::vector<std::string> expected = {"id: \xC3\xA9\xF0\x9F\x9A\x80 x",
                                             "'quoted key': !t \"v\"",
                                             "note: |\n  line\n\n",
                                             "tags:\n- a\n- [b, c]",
                                             "map:\n  k: v",
                                             "flow: {x: 1}",
                                             "empty:",
                                             "last: &a 1"};
  // The same with a blank line holding a tab, which only the rewrite reads.
  const std::string with_tab_line = text + "\t\n";
  // The tab-only line added at the end must change no span.
  for (const std::string& source : {text, with_tab_line}) {
    auto document = parse_yaml_document(source);
    ASSERT_TRUE(document) << document.error();
    const YamlLayout& layout = document->layout;
    EXPECT_EQ(layout.root, YamlLayout::Root::BlockMapping);
    EXPECT_EQ(entry_texts(source, layout), expected);
    EXPECT_TRUE(layout.entries[2].value_is_block);
    EXPECT_TRUE(layout.entries[3].value_is_block);
    EXPECT_FALSE(layout.entries[5].value_is_block);
    EXPECT_TRUE(layout.entries[6].value_is_empty);
    // A value's properties belong to it.
    EXPECT_EQ(source.substr(layout.entries[1].value_start, 2), "!t");
    EXPECT_EQ(source.substr(layout.entries[7].value_start, 2), "&a");
  }
  // A JSON object is a flow mapping root, and flow_end indexes its closing brace.
  const std::string json = "{\"id\": \"a\", \"tags\": [\"x\"]}\n";
  auto document = parse_yaml_document(json);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->layout.root, YamlLayout::Root::FlowMapping);
  EXPECT_EQ(entry_texts(json, document->layout),
            (std::vector<std::string>{"\"id\": \"a\"", "\"tags\": [\"x\"]"}));
  EXPECT_EQ(json[document->layout.flow_end], '}');
}

}  // namespace
}  // namespace lorewood
