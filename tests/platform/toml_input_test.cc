/*
 * Screens TOML text with check_toml_input before the TOML reader sees it. Each refused input must
 * produce its exact message, ending in a line and column that start at 1. The valid documents must
 * pass the check and then also parse with toml++, so the check neither accepts what the reader
 * rejects nor refuses what the tests treat as valid. The refused cases are table-driven and named
 * through the suite's name generator.
 */
#include "platform/toml_input.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <string>

namespace lorewood {
namespace {

// name becomes the test's name suffix through the generator lambda, so it must be unique and a
// valid identifier; problem is the full expected message, position included.
struct RefusedCase {
  const char* name;
  std::string text;
  const char* problem;
};

// Parameterised over RefusedCase so each input reports as its own named test.
class RefusedTomlInput : public ::testing::TestWithParam<RefusedCase> {};

// Each of these sends the TOML reader into an assertion or code marked
// unreachable (or is not TOML at the character level).
TEST_P(RefusedTomlInput, NamesTheProblemAndItsPosition) {
  // The result converts to false on refusal and carries the message in error().
  auto checked = check_toml_input(GetParam().text);
  // ASSERT stops the test here, because error() is only read when the check has refused.
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), GetParam().problem);
}

// Positions count from 1 on each line: in "a = 1\nrb = 2" with a lone carriage return, a, space,
// =, space and 1 take columns 1 to 5, so the CR is reported at column 6. A CR followed by LF is
// accepted in the valid document below.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTomlInput,
    ::testing::Values(
        RefusedCase{"HeaderComment", "[#",
                    "expected a key in the table header, saw '#' (line 1, column 2)"},
        RefusedCase{"HeaderLineBreak", "a = 1\n[[ \n",
                    "expected a key in the table header, saw U+000A (line 2, column 4)"},
        RefusedCase{"HeaderAfterArray", "a = [\n 1,\n]\n[=]",
                    "expected a key in the table header, saw '=' (line 4, column 2)"},
        RefusedCase{
            "NonAsciiOutside", "\xcb\xa7",
            "unexpected character '\xcb\xa7' outside a string or comment (line 1, column 1)"},
        RefusedCase{
            "NonAsciiAfterString", "a = \"x\"\xc2\xa0",
            "unexpected character '\xc2\xa0' outside a string or comment (line 1, column 8)"},
        RefusedCase{"NonAsciiInValue", "a = 1\xc3\xa9",
                    "unexpected character '\xc3\xa9' in a value (line 1, column 6)"},
        RefusedCase{"QuoteInsideValue", "a = [0'\xc3\xa9']",
                    "unexpected character '\xc3\xa9' in a value (line 1, column 8)"},
        RefusedCase{"BraceForArrayItem", "a = [1,\n # c\n }",
                    "expected a value, saw '}' (line 3, column 2)"},
        RefusedCase{"NonAsciiEscape", "a = \"\"\"\\\xc3\xa9\"\"\"",
                    "expected an escape sequence, saw '\xc3\xa9' (line 1, column 9)"},
        RefusedCase{"NonAsciiAfterLineEndingBackslash", "a = \"\"\"x\\  \n\n  \xc3\xa9\"\"\"",
                    "a line-ending backslash must not be followed by '\xc3\xa9' (unsupported "
                    "by the TOML reader) (line 3, column 3)"},
        RefusedCase{"ControlCharacter", "a = 1 # \x01",
                    "control character U+0001 is not allowed (line 1, column 9)"},
        RefusedCase{"VerticalTab", "a = [\v1]",
                    "control character U+000B is not allowed (line 1, column 6)"},
        RefusedCase{"LoneCarriageReturn", "a = 1\rb = 2",
                    "control character U+000D is not allowed (line 1, column 6)"},
        RefusedCase{"Delete", "a = \"\x7f\"",
                    "control character U+007F is not allowed (line 1, column 6)"},
        RefusedCase{"Nul", std::string("a = \"\0\"", 7),
                    "control character U+0000 is not allowed (line 1, column 6)"},
        RefusedCase{"InvalidUtf8", "a = \"\xff\"", "invalid UTF-8 (line 1, column 6)"},
        RefusedCase{"Surrogate", "# \xed\xa0\x80", "invalid UTF-8 (line 1, column 3)"},
        RefusedCase{"Overlong", "# \xc0\xaf", "invalid UTF-8 (line 1, column 3)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid TOML passes the check and parses: non-ASCII in strings, keys and
// comments, every string form, escapes, line-ending backslashes, nested and
// multi-line arrays, inline tables, dates, a byte order mark and CRLF.
TEST(TomlInput, ValidDocumentsPass) {
  // The first document packs many forms together; the others are the empty document, a multi-line
  // string holding only a line-ending backslash and blank lines, and two tables followed by a
  // dotted key.
  const std::string documents[] = {
      "\xEF\xBB\xBF# caf\xc3\xa9 \xe2\x80\xa8 \xcb\xa7\r\n"
      "title = \"caf\xc3\xa9 ] } # \\\" \\u00e9 \\U0001F600\"\r\n"
      "\"k\xc3\xa9y\".'\xcb\xa7' = 'lit\xc3\xa9ral\\'\n"
      "ml = \"\"\"\n\xc3\xa9 \"\" \\\"\"\" \\\n   x \\\t\n\n y\"\"\"\"\n"
      "ml2 = '''\xcb\xa7\n'' '''''\n"
      "nested = [ [1, 2], ['\xc3\xa9', \"x\"], # comment \xc3\xa9\n"
      "  [ ], { a = [ { b = 1 } ] }, ]\n"
      "[ table . \"sub \xc3\xa9\" ]  # t\n"
      "when = 1979-05-27 07:32:00Z\n"
      "nums = [+1_000, 0x1f, 0o7, 0b1, 1e3, -inf, nan, 6.5, true, false]\n"
      "[[ fruits ]]\n"
      "name = \"apple\"\n"
      "[[fruits]]\n"
      "inline = {x = 1, y = \"}\", z = [']']}\n",
      "",
      "a = \"\"\"\\\n\n\n\"\"\"\n",
      "[a]\n[b]\nc.d = 1",
  };
  for (const std::string& text : documents) {
    auto checked = check_toml_input(text);
    // The message carries the text and the checker's reason, so a false refusal shows which
    // document failed and why.
    EXPECT_TRUE(checked) << text << "\n" << checked.error();
    // Parsing with the reader confirms each document is really TOML, so an overly lenient check
    // cannot pass on a broken document.
    try {
      (void)toml::parse(text);
    } catch (const toml::parse_error& error) {
      // A parse error becomes a test failure rather than an exception escaping the loop, so the
      // remaining documents are still checked.
      ADD_FAILURE() << "not valid TOML: " << error.description() << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace lorewood
