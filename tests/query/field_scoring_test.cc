/*
 * FieldScorer scores one NodeIndexEntry against a folded pattern: each matching text adds its
 * field's weight and sets that field's label bit. reference_score states the same rule by calling
 * score_text on each text separately, and the random test requires both to agree.
 * make_search_fields is also checked, for reading tags, suppression, project, ids and validity
 * times from the frontmatter in a single pass.
 */
#include "query/field_scoring.h"

#include <gtest/gtest.h>

#include <random>

#include "query/search_fields.h"
#include "query/search_text.h"

namespace lorewood {
namespace {

NodeIndexEntry entry_of(NodeMetadata metadata, std::string body = "") {
  return make_index_entry(std::move(metadata), metadata.id + ".md", std::move(body));
}

FieldScore score_of(const NodeIndexEntry& entry, const std::string& query) {
  // The query is folded before the pattern is built.
  const FoldedPattern pattern(fold_ascii(query));
  return FieldScorer(pattern).score(entry);
}

// The scoring rule field by field, on folded copies.
FieldScore reference_score(const NodeMetadata& m, const std::string& body,
                           const std::string& query) {
  // Receives one label per matching text, so a label can repeat; OR-ing the bits below makes
  // repeats harmless.
  std::vector<std::string> labels;
  // Texts are scored in this order: id, type, body, each link, then each frontmatter key and its
  // value.
  std::int32_t total = score_text(m.id, query, kIdWeight, "id", labels) +
                       score_text(m.node_type, query, kTypeWeight, "type", labels) +
                       score_text(body, query, kBodyWeight, "body", labels);
  for (const std::string& link : m.links)
    total += score_text(link, query, kLinkWeight, "links", labels);
  for (const auto& [key, value] : m.extra) {
    total += score_text(key, query, kFrontmatterWeight, "frontmatter", labels);
    // A value is scored through its search-text rendering, so sequences and tagged values count as
    // text.
    total +=
        score_text(value_to_search_text(value), query, kFrontmatterWeight, "frontmatter", labels);
  }
  std::uint8_t bits = 0;
  for (const std::string& label : labels) {
    if (label == "id") bits |= kLabelId;
    if (label == "type") bits |= kLabelType;
    if (label == "body") bits |= kLabelBody;
    if (label == "links") bits |= kLabelLinks;
    if (label == "frontmatter") bits |= kLabelFrontmatter;
  }
  return FieldScore{total, bits};
}

TEST(FieldScorer, MatchesNeverSpanTwoFields) {
  NodeMetadata m;
  m.id = "ab";
  m.node_type = "cd";
  m.links = {"x-gr", "aph", "graph"};
  m.extra["k"] = YamlValue::string("v");
  m.extra["empty"] = YamlValue::null();
  NodeIndexEntry entry = entry_of(m);
  // "bc" could only match across the "ab" and "cd" joined together, so 0 shows the texts are kept
  // apart.
  EXPECT_EQ(score_of(entry, "bc").score, 0);      // id "ab" + type "cd"
  EXPECT_EQ(score_of(entry, "kv").score, 0);      // key + value
  // Only "graph" matches, not "x-gr" followed by "aph", so the score is one link weight, 10.
  EXPECT_EQ(score_of(entry, "graph").score, 10);  // only the third link
  // The keys come in the order "empty" then "k", with the empty text of the null value between
  // them; "emptyk" would match only if those texts were joined.
  EXPECT_EQ(score_of(entry, "emptyk").score, 0);  // empty value between two keys
  FieldScore all = score_of(entry, "");
  // An empty query matches every text: id 30, type 12, the empty body 6, three links at 10 and
  // four frontmatter texts (two keys, two values) at 4, for 94.
  EXPECT_EQ(all.score, 30 + 12 + 6 + 3 * 10 + 4 * 4);  // every text, empty ones too
}

TEST(FieldScorer, AgreesWithFieldByFieldScoringOnRandomNodes) {
  // A fixed seed lets a failing round be reproduced from its reported number.
  std::mt19937 random(99);
  // Letters of both cases, a space and a dash keep matches frequent and make folding matter.
  const std::string alphabet = "abAB -";
  auto text = [&](std::size_t max) {
    std::string s;
    for (std::size_t n = random() % (max + 1); n > 0; --n)
      s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    NodeMetadata m;
    m.id = "i" + text(4);
    m.node_type = "t" + text(3);
    for (int k = random() % 4; k > 0; --k) m.links.push_back(text(4));
    for (int k = random() % 4; k > 0; --k) {
      YamlSequence items;
      for (int j = random() % 3; j > 0; --j) items.push_back(YamlValue::string(text(3)));
      m.extra[text(3)] =
          random() % 2 ? YamlValue::string(text(5)) : YamlValue::sequence(std::move(items));
    }
    std::string body = text(40);
    NodeIndexEntry entry = entry_of(m, body);
    // text(3) may be empty, and an empty query matches every text.
    std::string query = fold_ascii(text(3));
    FieldScore got = score_of(entry, query);
    FieldScore want = reference_score(m, body, query);
    ASSERT_EQ(got.score, want.score) << "query '" << query << "' round " << round;
    ASSERT_EQ(got.labels, want.labels) << "query '" << query << "' round " << round;
  }
}

TEST(SearchFields, ReadsTheFrontmatterOnce) {
  NodeMetadata m;
  m.id = "n";
  m.node_type = "note";
  m.extra["tags"] = YamlValue::sequence({YamlValue::string("Ops"), YamlValue::integer(3),
                                         YamlValue::tagged("!t", YamlValue::string("X"))});
  m.extra["suppressed"] = YamlValue::tagged("!b", YamlValue::boolean(true));
  m.extra["project"] = YamlValue::integer(5);
  m.extra["project_id"] = YamlValue::string("alpha");
  m.extra["supersedes"] = YamlValue::sequence({YamlValue::string("old")});
  m.extra["canonical_id"] = YamlValue::string("main");
  m.extra["valid_from"] = YamlValue::string("2024-05-01T12:00:00Z");
  m.extra["valid_until"] = YamlValue::string("2024-05-01");
  SearchFields fields = make_search_fields(m);
  // Tag strings are folded, the tagged one is unwrapped, and the integer 3 gives no tag.
  EXPECT_EQ(fields.folded_tags, (std::vector<std::string>{"ops", "x"}));
  // The boolean is read through its tag.
  EXPECT_TRUE(fields.suppressed);
  // project holds an integer, and "alpha" comes from project_id.
  EXPECT_EQ(fields.project(), "alpha");
  // A sequence under supersedes gives no value.
  EXPECT_EQ(fields.supersedes(), std::nullopt);
  EXPECT_EQ(fields.canonical_id(), "main");
  // The full timestamp becomes seconds since the epoch, while the date-only valid_until gives no
  // time.
  EXPECT_EQ(fields.valid_from, 1714564800);
  EXPECT_EQ(fields.valid_until, std::nullopt);
  // One span each for id and type, then a key span and a value span for each of the eight
  // frontmatter entries.
  ASSERT_EQ(fields.spans.size(), 2 + 2 * m.extra.size());
  EXPECT_EQ(fields.text(0), "n");
  EXPECT_EQ(fields.text(1), "note");
  // Frontmatter texts follow in key order, and canonical_id sorts first.
  EXPECT_EQ(fields.text(2), "canonical_id");
  EXPECT_EQ(fields.text(3), "main");
}

}  // namespace
}  // namespace lorewood
