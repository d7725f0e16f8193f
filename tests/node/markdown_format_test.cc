/*
 * Checks the strict markdown node format. parse_markdown_node splits a file into YAML frontmatter
 * between --- lines and a body, then checks that frontmatter and maps it into NodeMetadata.
 * serialize_markdown_node writes metadata and a body back into file text. The parse tests trace
 * how delimiters, byte order marks and line ends decide the body, how the frontmatter reaches YAML
 * with its own line breaks, and the exact error text for each way a file is refused. The
 * serializer tests fix the output key order and check that written text parses back to the same
 * metadata.
 */
#include <gtest/gtest.h>

#include <string>

#include "node/node.h"
#include "node/yaml_test_support.h"

namespace lorewood {
namespace {

const std::filesystem::path kPath = "notes/a.md";

// Returns the parsed node, or an empty ParsedNode after recording a failure, so a bad parse fails
// the caller's checks instead of dereferencing an error result.
ParsedNode parse_ok(const std::string& text) {
  auto parsed = parse_markdown_node(text, kPath);
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? std::move(*parsed) : ParsedNode{};
}

// Counterpart of parse_ok: records a failure if the text parses, then returns an empty string so
// the caller's comparison with the expected message fails too.
std::string parse_error(const std::string& text) {
  auto parsed = parse_markdown_node(text, kPath);
  EXPECT_FALSE(parsed) << text;
  return parsed ? std::string() : parsed.error();
}

TEST(ParseMarkdownNode, ReadsFieldsExtraAndBody) {
  ParsedNode node = parse_ok(
      "---\nid: alpha\ntype: note\nlinks: [beta, gamma]\nsource_uri: s3://b/k\n"
      "zeta: 1\nalpha: {x: [1, 2]}\n---\nBody [[beta]].\n");
  EXPECT_EQ(node.metadata.id, "alpha");
  EXPECT_EQ(node.metadata.node_type, "note");
  EXPECT_EQ(node.metadata.links, (std::vector<std::string>{"beta", "gamma"}));
  EXPECT_EQ(node.metadata.source, "s3://b/k");
  // Only zeta and alpha land in extra, because id, type, links and source_uri fill named fields.
  ASSERT_EQ(node.metadata.extra.size(), 2u);
  // begin() yields alpha although zeta is written first, so extra iterates in key order, not
  // written order.
  EXPECT_EQ(node.metadata.extra.begin()->first, "alpha");
  EXPECT_EQ(node.metadata.extra.at("zeta"), YamlValue::integer(1));
  // The body is everything after the line feed that ends the closing ---, kept byte for byte with
  // its link syntax.
  EXPECT_EQ(node.body, "Body [[beta]].\n");
}

TEST(ParseMarkdownNode, DelimitersAndBody) {
  struct Case {
    std::string text;
    std::string body;
  };
  // In the CRLF case only a line feed right after the closing dashes would be dropped, and a
  // carriage return follows instead, so the body keeps \r\nx\r\n. The last two cases show that the
  // closing line needs only three dashes at its start, and whatever follows on that line, even
  // more dashes, starts the body.
  for (const Case& c : {
           // Two marks in a row are both skipped before the opening dashes.
           Case{"\xEF\xBB\xBF\xEF\xBB\xBF---\nid: a\ntype: t\n---\nx\n",
                "x\n"},                                                   // byte order marks
           Case{"---\r\nid: a\r\ntype: t\r\n---\r\nx\r\n", "\r\nx\r\n"},  // CRLF line ends
           Case{"--- id: a\ntype: t\n---", ""},               // frontmatter on the opening line
           Case{"---\nid: a\ntype: t\n---\n\n\nx", "\n\nx"},  // only one line feed dropped
           Case{"---\nid: a\ntype: t\n--- tail\nx", " tail\nx"},
           Case{"---\nid: a\ntype: t\n------\n", "---\n"},
       }) {
    auto parsed = parse_markdown_node(c.text, kPath);
    ASSERT_TRUE(parsed) << parsed.error() << "\n" << c.text;
    EXPECT_EQ(parsed->metadata.id, "a");
    EXPECT_EQ(parsed->body, c.body) << c.text;
  }
}

// The frontmatter's own line breaks belong to its values: a block scalar at
// its end keeps its line feeds, and only YAML decides what is white space.
TEST(ParseMarkdownNode, FrontmatterKeepsItsLineBreaks) {
  struct Case {
    std::string frontmatter;
    YamlValue note;
  };
  // The |+ case keeps all three trailing line feeds, so the frontmatter handed to YAML runs up to
  // the closing --- with nothing trimmed. The CRLF case shows YAML turning each \r\n into \n.
  for (const Case& c : {
           Case{"note: |\n  line\n", YamlValue::string("line\n")},
           Case{"note: |+\n  line\n\n\n", YamlValue::string("line\n\n\n")},
           Case{"note: |+\r\n  x\r\n\r\n", YamlValue::string("x\n\n")},
           Case{"note: >\n  folded\n  text\n", YamlValue::string("folded text\n")},
           Case{"note: |-\n  line\n\n", YamlValue::string("line")},
           Case{"note: x   \n\n  \n", YamlValue::string("x")},
           Case{"note: x\xC2\xA0\n", YamlValue::string("x\xC2\xA0")},  // NBSP is content
       }) {
    // Each case ends its frontmatter with a line break before the closing ---, and the body must
    // come out unchanged whatever the block scalar keeps.
    ParsedNode node = parse_ok("---\nid: a\ntype: t\n" + c.frontmatter + "---\nbody\n");
    EXPECT_EQ(node.metadata.extra.at("note"), c.note) << c.frontmatter;
    EXPECT_EQ(node.body, "body\n");
  }
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
};

// Each ErrorCase row becomes one test, named by its name field through the generator lambda at the
// end of the instantiation.
class ParseMarkdownNodeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseMarkdownNodeErrors, FailsWithText) {
  EXPECT_EQ(parse_error(GetParam().text), GetParam().error);
}

// Prefix shared by schema errors, where the YAML reads but does not fit the node's fields.
const std::string kSchema = "invalid node frontmatter schema in notes/a.md: ";

INSTANTIATE_TEST_SUITE_P(
    Table, ParseMarkdownNodeErrors,
    ::testing::Values(
        ErrorCase{"NoFrontmatter", "# Title\n",
                  "node at notes/a.md must start with YAML frontmatter delimited by ---"},
        ErrorCase{"LeadingBlankLine", "\n---\nid: a\n---\n",
                  "node at notes/a.md must start with YAML frontmatter delimited by ---"},
        ErrorCase{"InvalidUtf8", "---\nid: a\xE2\x05\n---\n",
                  "invalid YAML frontmatter in notes/a.md: frontmatter is not valid UTF-8"},
        ErrorCase{"NoClosing", "---\nid: a\ntype: t\n",
                  "markdown file is missing closing frontmatter delimiter (---)"},
        ErrorCase{"Empty", "---\n---\n", kSchema + "missing field `id`"},
        ErrorCase{"TypeOnly", "---\ntype: note\n---\n", kSchema + "missing field `id`"},
        ErrorCase{"IdOnly", "---\nid: a\n---\n", kSchema + "missing field `type`"},
        ErrorCase{"NullId", "---\nid:\ntype: t\n---\n",
                  kSchema + "invalid type: null, expected a string for key `id`"},
        ErrorCase{"NumericId", "---\nid: 3\ntype: t\n---\n",
                  kSchema + "invalid type: integer `3`, expected a string for key `id`"},
        ErrorCase{"TaggedType", "---\nid: a\ntype: !t x\n---\n",
                  kSchema + "invalid type: tagged value `!t`, expected a string for key `type`"},
        ErrorCase{"BlankId", "---\nid: '  '\ntype: t\n---\n",
                  "node at notes/a.md is missing required frontmatter field `id`"},
        ErrorCase{"EmptyType", "---\nid: a\ntype: ''\n---\n",
                  "node at notes/a.md is missing required frontmatter field `type`"},
        ErrorCase{"SourceTwice", "---\nid: a\ntype: t\nsource: x\nsource_uri: y\n---\n",
                  kSchema + "duplicate field `source`"},
        ErrorCase{"SourceNotString", "---\nid: a\ntype: t\nsource_uri: [x]\n---\n",
                  kSchema + "invalid type: sequence, expected a string for key `source_uri`"},
        ErrorCase{
            "LinksNotSequence", "---\nid: a\ntype: t\nlinks: b\n---\n",
            kSchema + "invalid type: string \"b\", expected a sequence of strings for key `links`"},
        ErrorCase{"LinkNotString", "---\nid: a\ntype: t\nlinks: [b, 2]\n---\n",
                  kSchema + "invalid type: integer `2`, expected a string in `links`"},
        ErrorCase{"NumericKey", "---\nid: a\ntype: t\n7: x\n---\n",
                  kSchema + "invalid type: integer `7`, expected a string key"},
        ErrorCase{"NotAMapping", "---\n- a\n---\n",
                  kSchema + "invalid type: sequence, expected a map"},
        ErrorCase{
            "BadYaml", "---\nid: a\ntype: [t\n---\n",
            "invalid YAML frontmatter in notes/a.md: did not find expected ',' or ']' at line 4 "
            "column 1 (while parsing a flow sequence at line 3 column 7)"},
        // Positions are those of the file, past byte order marks and trimmed blanks.
        ErrorCase{"DuplicateKey", "\xEF\xBB\xBF---\n\nid: a\nid: b\n---\n",
                  "invalid YAML frontmatter in notes/a.md: duplicate mapping key `id` at line 4 "
                  "column 1"},
        ErrorCase{"ErrorOnOpeningLine", "---   id: !!int x\ntype: t\n---\n",
                  "invalid YAML frontmatter in notes/a.md: invalid value `x` for !!int at line 1 "
                  "column 11"},
        ErrorCase{
            "FourDashes", "----\nid: a\ntype: t\n---\n",
            "invalid YAML frontmatter in notes/a.md: did not find expected node content at line 2 "
            "column 1 (while parsing a block node at line 2 column 1)"},
        ErrorCase{
            "DeepNesting", "---\nid: a\ntype: t\nx: " + std::string(100000, '[') + "\n---\n",
            "invalid YAML frontmatter in notes/a.md: nesting deeper than 256 levels at line 4 "
            "column 259"}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank check trims, but a non-blank id is stored with its spaces. A null links reads as no
// links, and a null source reads as absent.
TEST(ParseMarkdownNode, NullOptionalFieldsAndBlankStoredUntrimmed) {
  ParsedNode node = parse_ok("---\nid: ' a '\ntype: t\nlinks:\nsource: ~\n---\n");
  EXPECT_EQ(node.metadata.id, " a ");
  EXPECT_TRUE(node.metadata.links.empty());
  EXPECT_FALSE(node.metadata.source.has_value());
}

// Field order is fixed: id, type, links as a block sequence, then extra keys sorted, so b is
// written after a although it was set first.
TEST(SerializeMarkdownNode, WritesFileText) {
  NodeMetadata m;
  m.id = "alpha";
  m.node_type = "note";
  m.links = {"beta"};
  m.extra["b"] = YamlValue::integer(2);
  m.extra["a"] = YamlValue::string("x");
  auto text = serialize_markdown_node(m, "Body");
  ASSERT_TRUE(text) << text.error();
  // A body without a final line feed gains one.
  EXPECT_EQ(*text, "---\nid: alpha\ntype: note\nlinks:\n- beta\na: x\nb: 2\n---\nBody\n");
  // An empty body adds nothing after the closing line.
  EXPECT_EQ(*serialize_markdown_node(m, ""),
            "---\nid: alpha\ntype: note\nlinks:\n- beta\na: x\nb: 2\n---\n");
  // A body that already ends in line feeds is kept as is.
  EXPECT_EQ(*serialize_markdown_node(m, "x\n\n"),
            "---\nid: alpha\ntype: note\nlinks:\n- beta\na: x\nb: 2\n---\nx\n\n");
}

// The cycle drops comments, writes source_uri back as source, moves id and type first, and keeps
// the custom tag with its quoted value.
TEST(SerializeMarkdownNode, ReadWriteCycle) {
  const std::string original =
      "---\n# a comment\nzeta: [1, {k: v}]\ntype: note\nsource_uri: s3://x\nid: alpha\n"
      "alpha: !secret 'yes'\n---\nbody without newline";
  ParsedNode node = parse_ok(original);
  auto text = serialize_markdown_node(node.metadata, node.body);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "---\nid: alpha\ntype: note\nsource: s3://x\nalpha: !secret 'yes'\nzeta:\n- 1\n- k: v\n"
            "---\nbody without newline\n");
  // Parsing the output again gives equal metadata, and the body differs only by the line feed the
  // writer appended.
  ParsedNode again = parse_ok(*text);
  EXPECT_EQ(again.metadata, node.metadata);
  EXPECT_EQ(again.body, node.body + "\n");
}

// An extra key that repeats a named field makes the writer fail with this text.
TEST(SerializeMarkdownNode, WriterFailureText) {
  NodeMetadata m;
  m.id = "a";
  m.node_type = "t";
  m.extra["id"] = YamlValue::string("again");
  auto text = serialize_markdown_node(m, "");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(),
            "failed to serialize frontmatter: extra key `id` names a field of the node");
}

}  // namespace
}  // namespace lorewood
