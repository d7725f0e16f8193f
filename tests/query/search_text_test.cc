/*
 * Checks how parsed YAML values become search text and tags. value_to_search_text flattens a value
 * into one string of its scalars joined by single spaces. tags_from_value reads tags from a value,
 * and tags_match tests a node's extra frontmatter fields against the tags a query asks for. The
 * tables pin exact output, including special floats, empty containers and tags at every level.
 */
#include "query/search_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "query/tags.h"

namespace lorewood {
namespace {

YamlValue str(std::string s) { return YamlValue::string(std::move(s)); }
YamlValue seq(YamlSequence items) { return YamlValue::sequence(std::move(items)); }
// Wraps a value in the "!t" tag. Tagged values still give their text, but a tagged sequence yields
// no tags.
YamlValue tagged(YamlValue v) { return YamlValue::tagged("!t", std::move(v)); }

TEST(ValueToSearchText, ScalarsAndContainers) {
  YamlValue nested =
      YamlValue::mapping({{str("a"), YamlValue::mapping({{str("b"), YamlValue::integer(1)}})},
                          {str("c"), seq({str("x"), YamlValue::boolean(true)})}});
  // Floats always keep a fractional part (3.0, not 3), and NaN and infinity use YAML spellings.
  // Strings keep their spaces. A mapping gives each key and then its value, so the nested case
  // reads "a b 1 c x true".
  const std::pair<YamlValue, std::string> cases[] = {
      {YamlValue::null(), ""},
      {YamlValue::boolean(false), "false"},
      {YamlValue::integer(-42), "-42"},
      {YamlValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max()),
       "18446744073709551615"},
      {YamlValue::floating(1.5), "1.5"},
      {YamlValue::floating(3.0), "3.0"},
      {YamlValue::floating(std::nan("")), ".nan"},
      {YamlValue::floating(-INFINITY), "-.inf"},
      {str("As Written "), "As Written "},
      {nested, "a b 1 c x true"},
      {seq({}), ""},
      {YamlValue::mapping({}), ""},
      // Empty parts still take their place between single spaces.
      {seq({str("a"), YamlValue::null(), seq({}), str("b")}), "a   b"},
      {seq({seq({str("x"), str("y")}), str("z")}), "x y z"},
      // Tags are removed at every level, keys included.
      {tagged(seq({tagged(str("t")),
                   YamlValue::mapping({{tagged(str("k")), tagged(YamlValue::integer(2))}})})),
       "t k 2"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value_to_search_text(value), text) << text;
}

// Builds 100000 single-item sequences around "core". The text is expected to come through at that
// depth.
TEST(ValueToSearchText, DeepNestingNeedsNoRecursion) {
  YamlValue v = str("core");
  for (int i = 0; i < 100000; ++i) {
    YamlSequence items;
    items.push_back(std::move(v));
    v = YamlValue::sequence(std::move(items));
  }
  EXPECT_EQ(value_to_search_text(v), "core");
  // Take the value apart level by level (its destructor would recurse).
  while (v.is_sequence() && !v.as_sequence().empty()) {
    // Moving the only child out before assigning it to v leaves each outer level empty when it is
    // destroyed, so levels are freed one at a time.
    YamlValue inner = std::move(v.as_sequence().front());
    v = std::move(inner);
  }
}

// Only strings of a top-level sequence become tags, tagged strings included, and integers and
// nested sequences are skipped. A single string is one tag, with no splitting at commas. A tagged
// sequence, null or mapping yields no tags.
TEST(Tags, FromValue) {
  using Tags = std::vector<std::string>;
  EXPECT_EQ(tags_from_value(seq({str("research"), YamlValue::integer(42), tagged(str("x")),
                                 seq({str("nested")}), str("notes")})),
            (Tags{"research", "x", "notes"}));
  EXPECT_EQ(tags_from_value(str("a, b")), Tags{"a, b"});
  EXPECT_EQ(tags_from_value(tagged(seq({str("hidden")}))), Tags{});
  EXPECT_EQ(tags_from_value(YamlValue::null()), Tags{});
  EXPECT_EQ(tags_from_value(YamlValue::mapping({{str("k"), str("v")}})), Tags{});
}

// Every required tag must be present, compared without regard to case. A string field counts as
// one tag and a number never matches. No requirements matches even a node without tags, while an
// empty required tag matches nothing.
TEST(Tags, MatchIsAConjunctionAfterFolding) {
  auto extra_with = [](YamlValue tags) {
    std::map<std::string, YamlValue> extra;
    extra.emplace("tags", std::move(tags));
    return extra;
  };
  auto list = extra_with(seq({str("research"), str("Notes")}));
  EXPECT_TRUE(tags_match(list, {"Research"}));
  EXPECT_TRUE(tags_match(list, {"NOTES", "research"}));
  EXPECT_FALSE(tags_match(list, {"research", "ops"}));
  EXPECT_TRUE(tags_match(extra_with(str("RESEARCH")), {"Research"}));
  EXPECT_FALSE(tags_match(extra_with(seq({YamlValue::integer(42)})), {"42"}));
  EXPECT_FALSE(tags_match(extra_with(tagged(seq({str("research")}))), {"research"}));
  EXPECT_FALSE(tags_match({}, {"research"}));
  EXPECT_TRUE(tags_match({}, {}));
  EXPECT_FALSE(tags_match(list, {""}));
}

// Required tags come in reverse order and a different case. One extra missing tag must turn the
// match false.
TEST(Tags, ManyTagsOnBothSides) {
  YamlSequence node_tags;
  std::vector<std::string> required;
  for (int i = 0; i < 2000; ++i) {
    node_tags.push_back(str("Tag" + std::to_string(i)));
    required.push_back("TAG" + std::to_string(1999 - i));
  }
  std::map<std::string, YamlValue> extra;
  extra.emplace("tags", seq(node_tags));
  EXPECT_TRUE(tags_match(extra, required));
  required.push_back("tag2000");
  EXPECT_FALSE(tags_match(extra, required));
}

}  // namespace
}  // namespace lorewood
