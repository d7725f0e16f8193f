// Keyword and hybrid search answered from the keyword index equal the same
// searches scoring every entry, over random graphs and queries, before and
// after every kind of change to the index.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "query/hybrid_search.h"
#include "query/keyword_search.h"
#include "query/search_fields.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;

// The words mix case variants, fragments of other words, short tokens and non-ASCII byte
// sequences, so queries test ASCII folding and matches that begin or end inside a word.
const std::vector<std::string> kWords = {"deploy",
                                         "Deploy",
                                         "DEPLOY",
                                         "graph",
                                         "gra",
                                         "ph",
                                         "caf\xC3\xA9",
                                         "CAF\xC3\xA9",
                                         "x",
                                         "y",
                                         "a1",
                                         "A1",
                                         "n0",
                                         "\xE4\xB8\xAD\xE6\x96\x87",
                                         "\xF0\x9F\x98\x80",
                                         "stra\xC3\x9F"
                                         "e"};
// The empty separator lets two words run together into one token.
const std::vector<std::string> kSeparators = {" ",  "  ", "-", "_", ".",  ", ",
                                              "\n", "/",  "#", "'", "\t", ""};

class RandomGraph {
 public:
  // A fixed seed makes every graph, query and change repeat on each run.
  explicit RandomGraph(unsigned seed) : random_(seed) {}

  std::string text(int words) {
    std::string out;
    for (int k = 0; k < words; ++k)
      out += kWords[random_() % kWords.size()] + kSeparators[random_() % kSeparators.size()];
    return out;
  }

  Node node(const std::string& id) {
    Node node;
    node.metadata.id = id;
    // About half the nodes get a random type, so type matches and the note filter both vary.
    node.metadata.node_type = random_() % 2 ? "note" : text(1) + "t";
    for (int k = random_() % 3; k > 0; --k) node.metadata.links.push_back(text(1 + random_() % 2));
    auto& extra = node.metadata.extra;
    if (random_() % 2) {
      YamlSequence tags;
      for (int k = random_() % 3; k > 0; --k) tags.push_back(YamlValue::string(text(1)));
      extra["tags"] = YamlValue::sequence(std::move(tags));
    }
    if (random_() % 2) extra[text(1) + "key"] = YamlValue::string(text(3));
    if (random_() % 3 == 0) extra["count"] = YamlValue::integer(random_() % 1000);
    if (random_() % 3 == 0) {
      YamlMapping nested;
      nested.emplace_back(YamlValue::string(text(1)), YamlValue::string(text(2)));
      extra["nested"] = YamlValue::mapping(std::move(nested));
    }
    // About one node in six is suppressed, which exercises include_suppressed.
    if (random_() % 6 == 0) extra["suppressed"] = YamlValue::boolean(true);
    node.body = text(random_() % 30);
    // A counter gives each node its own file name, separate from its id.
    node.relative_path = "n" + std::to_string(next_file_++) + ".md";
    return node;
  }

  // A query cut from a searched text of a node (any bytes, so it may split a
  // character or run across two fields), a random text, or a fixed one.
  std::string query(const GraphIndex& index) {
    std::vector<std::string> ids = index.sorted_ids();
    // With no entries there is nothing to cut from, so a random text is used instead.
    switch (ids.empty() ? 2 : random_() % 4) {
      case 0:
      case 1: {
        const NodeIndexEntry& entry = *index.entry(ids[random_() % ids.size()]);
        const std::string& from = random_() % 2 ? entry.search.texts : *entry.body;
        if (from.empty()) return "x";
        const std::string cut = from.substr(random_() % from.size(), 1 + random_() % 12);
        // A quarter of the cut queries are upper-cased to check that ASCII folding reaches the
        // index.
        return random_() % 4 == 0 ? upper(cut) : cut;
      }
      case 2: return text(1 + random_() % 2);
      default: {
        static const std::vector<std::string> fixed = {
            "e",  "de",      " ",    "  ",  "-",    "\xC3", "\xC3\xA9", "y x",
            ", ", "ploy gr", "zzzq", "a1-", " n0 ", "CAF",  "1\n",      "\xF0\x9F"};
        return fixed[random_() % fixed.size()];
      }
    }
  }

  std::mt19937& random() { return random_; }

 private:
  // Only ASCII letters change; every other byte, including the bytes of multi-byte characters,
  // stays as it is.
  static std::string upper(std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  }

  std::mt19937 random_;
  int next_file_ = 0;
};

// Each of 25 queries runs both through the index and by scoring every entry, with the limit, the
// suppressed flag and the type filter chosen from the query number; whole result vectors are
// compared, so order and scores must agree as well as membership.
void expect_same_answers(const GraphIndex& index, RandomGraph& graph, const std::string& when) {
  for (int q = 0; q < 25; ++q) {
    QueryOptions options;
    options.query = graph.query(index);
    options.limit = q % 3 == 0 ? 5 : std::numeric_limits<std::uint64_t>::max();
    options.include_suppressed = q % 2 == 0;
    if (q % 7 == 0) options.node_type = "note";
    EXPECT_EQ(search_index(index, options), search_every_entry(index, options))
        << "query \"" << *options.query << "\" " << when;

    HybridQueryOptions hybrid;
    hybrid.query = options.query;
    // A fixed reference time gives both paths identical recency.
    hybrid.as_of_unix = 2'000'000'000;
    hybrid.limit = q % 2 == 0 ? 3 : 1000;
    EXPECT_EQ(hybrid_search_index(index, hybrid), hybrid_search_every_entry(index, hybrid))
        << "hybrid query \"" << *hybrid.query << "\" " << when;
  }
}

TEST(IndexedSearch, EqualsScoringEveryEntryThroughChanges) {
  TempRoot root;
  RandomGraph graph(16);
  std::vector<std::string> ids;
  for (int k = 0; k < 40; ++k) {
    // Ids embed a space and a random word, so they hold text that the queries can hit.
    Node node = graph.node("node " + std::to_string(k) + graph.text(1));
    ids.push_back(node.metadata.id);
    root.write(node.relative_path, *node.to_markdown());
  }
  auto opened = GraphIndex::open(root.path());
  ASSERT_TRUE(opened) << opened.error().message();
  GraphIndex index = std::move(*opened);
  expect_same_answers(index, graph, "after open");

  std::mt19937& random = graph.random();
  for (int step = 0; step < 60; ++step) {
    // A copy taken now must keep its own answers while the index changes.
    std::optional<GraphIndex> snapshot;
    // The copy is taken before the change and checked after it.
    if (step % 5 == 0) snapshot = index;
    const std::vector<std::string> present = index.sorted_ids();
    // present is a local copy, so the reference stays valid while the index changes.
    const std::string& some = present[random() % present.size()];
    std::string change;
    switch (random() % 8) {
      case 0:
      case 1: {
        change = "create";
        ASSERT_TRUE(index.create_node(graph.node("new " + std::to_string(step))));
        break;
      }
      case 2: {
        change = "update";
        Node node = graph.node(some);
        node.relative_path = index.entry(some)->relative_path;
        ASSERT_TRUE(index.update_node(std::move(node)));
        break;
      }
      case 3:
        change = "delete";
        // Deletes are skipped once five or fewer nodes remain, so there are always ids to pick
        // from.
        if (present.size() > 5) {
          ASSERT_TRUE(index.delete_node(some));
        }
        break;
      case 4: {
        change = "merge";
        const std::string& other = present[random() % present.size()];
        // Merging needs two distinct nodes.
        if (other != some) {
          ASSERT_TRUE(index.merge_nodes(some, other));
        }
        break;
      }
      case 5:
        change = "suppress";
        ASSERT_TRUE(index.suppress_node(some, "reason " + graph.text(1)));
        break;
      case 6: {
        change = "update_file";
        // The file at an existing path is rewritten with a different id and update_file rereads
        // that path, so the index has to pick up an id change from disk.
        Node node = graph.node(some + " renamed");
        node.relative_path = index.entry(some)->relative_path;
        root.write(node.relative_path, *node.to_markdown());
        auto updated = index.update_file(node.relative_path);
        ASSERT_TRUE(updated) << updated.error().message();
        break;
      }
      default:
        change = "rescan";
        ASSERT_TRUE(index.rescan());
        break;
    }
    expect_same_answers(index, graph, "after " + change + " at step " + std::to_string(step));
    if (snapshot) expect_same_answers(*snapshot, graph, "in a copy, before " + change);
  }
}

}  // namespace
}  // namespace lorewood
