/*
 * Tests WordsIndex by comparing it with a fresh single-thread build over the same nodes. view_of
 * flattens an index to term, id and per-field counts of its live documents. expect_same also
 * checks the live count, average field lengths and that every id maps to a doc and back. The tests
 * cover adding one at a time, a long random run of adds, replacements and removals that must
 * compact, a three-thread build, removal, and the title key.
 */
#include "retrieval/words_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace lorewood {
namespace {

// A node's parts, owned, and the view the index reads.
struct TestNode {
  std::string id;
  NodeMetadata metadata;
  std::string body;
  TextList wikilinks;
  TextList tags;
  NodeText text() const { return NodeText{id, metadata, body, wikilinks, tags, false}; }
};

// Every node gets type "note" and the same speaker field. The title field is added only when a
// title is given.
TestNode make_node(std::string id, std::string body, std::string title = "",
                   std::vector<std::string> tags = {}) {
  TestNode node;
  node.id = std::move(id);
  node.metadata.id = node.id;
  node.metadata.node_type = "note";
  if (!title.empty()) node.metadata.extra.emplace("title", YamlValue::string(title));
  node.metadata.extra.emplace("speaker", YamlValue::string("Caroline"));
  node.body = std::move(body);
  node.tags = TextList::of(tags);
  return node;
}

// What the index holds for its live documents: term -> id -> counts per field.
using View =
    std::map<std::string, std::map<std::string, std::array<std::uint32_t, kWordFieldCount>>>;

// Postings of removed docs are skipped, so entries a removal leaves behind do not count.
View view_of(const WordsIndex& words) {
  View view;
  for (std::uint32_t term = 0; term < words.term_count(); ++term) {
    Posting posting;
    for (PostingReader r = words.postings(term); r.next(posting);) {
      if (words.doc(posting.doc).removed()) continue;
      view[std::string(words.term_text(term))][std::string(words.id_of(posting.doc))] =
          posting.counts.count;
    }
  }
  return view;
}

void expect_same(const WordsIndex& actual, const std::vector<TestNode>& nodes) {
  std::vector<NodeText> texts;
  for (const TestNode& node : nodes) texts.push_back(node.text());
  WordsIndex expected("english");
  // The reference takes the nodes in their current order and builds on one thread.
  expected.build(texts, 1);
  EXPECT_EQ(view_of(actual), view_of(expected));
  EXPECT_EQ(actual.live_doc_count(), nodes.size());
  // Every field's average length must match too, since removed docs could otherwise skew it.
  for (std::size_t f = 0; f < kWordFieldCount; ++f) {
    EXPECT_DOUBLE_EQ(actual.average_length(static_cast<WordField>(f)),
                     expected.average_length(static_cast<WordField>(f)))
        << "field " << f;
  }
  for (const TestNode& node : nodes) {
    std::optional<std::uint32_t> doc = actual.doc_of(node.id);
    ASSERT_TRUE(doc) << node.id;
    EXPECT_EQ(actual.id_of(*doc), node.id);
  }
}

std::string random_body(std::mt19937& random, std::size_t words) {
  // Covers inflections, a stop word, a capitalised name, accented and CJK words and a number.
  static const std::vector<std::string> vocabulary = {
      "deploy", "deploys",  "deployed",  "database",     "databases", "pipeline",
      "the",    "Caroline", "caf\u00E9", "\u6771\u4EAC", "run",       "running",
      "ran",    "note",     "graph",     "memory",       "2023"};
  std::string body;
  for (std::size_t k = 0; k < words; ++k)
    body += vocabulary[random() % vocabulary.size()] + (random() % 7 == 0 ? ".\n" : " ");
  return body;
}

TEST(WordsIndex, AddingOneByOneEqualsBuildingAtOnce) {
  std::mt19937 random(7);
  std::vector<TestNode> nodes;
  for (int k = 0; k < 40; ++k)
    nodes.push_back(make_node("n" + std::to_string(k), random_body(random, 30),
                              "Title " + std::to_string(k % 5), {"ops", "db"}));
  WordsIndex added("english");
  for (const TestNode& node : nodes) added.add(node.text());
  expect_same(added, nodes);
}

TEST(WordsIndex, StaysEqualToAFreshBuildThroughChanges) {
  std::mt19937 random(11);
  std::vector<TestNode> nodes;
  WordsIndex words("english");
  int next_id = 0;
  bool compacted = false;
  for (int step = 0; step < 1500; ++step) {
    const unsigned op = random() % 3;
    // Adds while fewer than 20 nodes exist, so removals and replacements have a pool to pick from.
    if (op == 0 || nodes.size() < 20) {
      nodes.push_back(
          make_node("n" + std::to_string(next_id++), random_body(random, 1 + random() % 40)));
      words.add(nodes.back().text());
    } else if (op == 1) {  // replace: the index sees a removal, then an addition
      // Replacing keeps the node's position and id in nodes, so the reference stays in step.
      TestNode& node = nodes[random() % nodes.size()];
      words.remove(node.id);
      node.body = random_body(random, 1 + random() % 40);
      words.add(node.text());
    } else {
      const std::size_t k = random() % nodes.size();
      words.remove(nodes[k].id);
      nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // Without compaction doc_count counts every add, replacements included, so it cannot fall
    // below next_id. Falling below shows removed docs were dropped.
    compacted = compacted || words.doc_count() < static_cast<std::uint32_t>(next_id);
    // Compares with a fresh build every 250 steps, at steps 249, 499 and so on.
    if (step % 250 == 249) expect_same(words, nodes);
  }
  EXPECT_TRUE(compacted) << "removals should have triggered a compaction";
  words.compact();
  // After an explicit compact no removed docs remain.
  EXPECT_EQ(words.doc_count(), words.live_doc_count());
  expect_same(words, nodes);
}

TEST(WordsIndex, BuildOnSeveralThreadsEqualsOneThread) {
  std::mt19937 random(3);
  std::vector<TestNode> nodes;
  for (int k = 0; k < 9000; ++k)
    nodes.push_back(make_node("n" + std::to_string(k), random_body(random, 8)));
  std::vector<NodeText> texts;
  for (const TestNode& node : nodes) texts.push_back(node.text());
  WordsIndex parallel("english");
  // 9000 nodes split over 3 threads must match the single-thread reference.
  parallel.build(texts, 3);
  expect_same(parallel, nodes);
}

TEST(WordsIndex, RemovedNodesAreGone) {
  std::vector<TestNode> nodes = {make_node("a", "deploy pipeline"), make_node("b", "database")};
  WordsIndex words("english");
  for (const TestNode& node : nodes) words.add(node.text());
  words.remove("a");
  // Removing an unknown id leaves the remaining node as it was, as the comparison below checks.
  words.remove("missing");
  EXPECT_FALSE(words.doc_of("a"));
  EXPECT_TRUE(words.doc_of("b"));
  nodes.erase(nodes.begin());
  expect_same(words, nodes);
}

// The key ignores case, full-width letters, punctuation and extra spaces, but keeps plurals and
// word order.
TEST(WordsIndex, TitleKeyIgnoresCaseWidthAndPunctuation) {
  EXPECT_EQ(title_key("Deploy  Pipeline!"), title_key("deploy pipeline"));
  EXPECT_EQ(title_key("\uFF24eploy-pipeline"), title_key("deploy pipeline"));
  EXPECT_NE(title_key("deploy pipelines"), title_key("deploy pipeline"));
  EXPECT_NE(title_key("pipeline deploy"), title_key("deploy pipeline"));
}

}  // namespace
}  // namespace lorewood
