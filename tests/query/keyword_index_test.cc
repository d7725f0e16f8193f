/*
 * Tests the keyword index that narrows a search to candidate documents. query_runs splits a query
 * into runs and flags whether a separator sits before or after each one, and fixed cases pin those
 * flags. TextDocs stores each document as a list of texts and hands the index raw pointers as
 * opaque handles, along with a callback that visits a document's texts. A random test builds an
 * index, then adds and removes documents, checking that each document whose texts contain the
 * folded query is a candidate and that no removed one is. A fixed test checks exact candidate
 * lists and the queries for which the index gives no answer.
 */
#include "query/keyword_index/keyword_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "query/folded_text.h"
#include "query/keyword_index/query_runs.h"

namespace lorewood {
namespace {

TEST(QueryRuns, BoundsFollowTheSeparatorsAround) {
  struct Case {
    std::string query;
    std::vector<std::tuple<std::string, bool, bool>> runs;  // text, starts, ends
  };
  // starts_token is set when a separator comes before the run in the query, and ends_token when
  // one follows it; non-ASCII bytes stay inside a run, and a query made only of separators yields
  // no runs.
  const std::vector<Case> cases = {
      {"gate", {{"gate", false, false}}},
      {" gate", {{"gate", true, false}}},
      {"gate.", {{"gate", false, true}}},
      {"ap-gate way", {{"ap", false, true}, {"gate", true, true}, {"way", true, false}}},
      {"caf\xC3\xA9 au", {{"caf\xC3\xA9", false, true}, {"au", true, false}}},
      {"--  !", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<std::string, bool, bool>> got;
    for (const QueryRun& run : query_runs(c.query))
      got.emplace_back(std::string(run.text), run.starts_token, run.ends_token);
    EXPECT_EQ(got, c.runs) << c.query;
  }
}

// Documents are lists of texts; the index sees them through opaque handles.
class TextDocs {
 public:
  // Each document lives in its own heap vector, so its address, used as the handle, survives later
  // growth of docs_.
  KeywordIndex::Doc add(std::vector<std::string> texts) {
    docs_.push_back(std::make_unique<std::vector<std::string>>(std::move(texts)));
    return handle(docs_.size() - 1);
  }
  KeywordIndex::Doc handle(std::size_t k) const {
    return reinterpret_cast<KeywordIndex::Doc>(docs_[k].get());
  }
  std::size_t size() const { return docs_.size(); }
  // Turns a handle back into the texts it points at; this works only for handles made by add or
  // handle.
  static const std::vector<std::string>& texts(KeywordIndex::Doc doc) {
    return *reinterpret_cast<const std::vector<std::string>*>(doc);
  }
  KeywordIndex::TextsOf texts_of() const {
    return [](KeywordIndex::Doc doc, const std::function<void(std::string_view)>& visit) {
      for (const std::string& text : texts(doc)) visit(text);
    };
  }
  // Reference answer: whether any single text of the document contains the already folded query,
  // found by scanning the texts instead of through the index.
  static bool contains(KeywordIndex::Doc doc, const std::string& folded_query) {
    const FoldedPattern pattern(folded_query);
    for (const std::string& text : texts(doc))
      if (pattern.found_in(text)) return true;
    return false;
  }

 private:
  std::vector<std::unique_ptr<std::vector<std::string>>> docs_;
};

// Pieces include separators and wikilink brackets, so random texts mix tokens with every kind of
// boundary.
const std::vector<std::string> kPieces = {"deploy",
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
                                          "\xE4\xB8\xAD",
                                          "\xF0\x9F\x98\x80",
                                          " ",
                                          "  ",
                                          "-",
                                          "_",
                                          ".",
                                          ", ",
                                          "\n",
                                          "[[",
                                          "]]",
                                          "#",
                                          "'",
                                          "/",
                                          "\t"};

std::string random_text(std::mt19937& random, int pieces) {
  std::string text;
  for (int k = 0; k < pieces; ++k) text += kPieces[random() % kPieces.size()];
  return text;
}

// A query cut from a text (any bytes, so it may split a character), from a
// random text, or from a short fixed list.
std::string random_query(std::mt19937& random, const TextDocs& docs) {
  switch (random() % 3) {
    case 0: {
      const auto& texts = TextDocs::texts(docs.handle(random() % docs.size()));
      if (texts.empty()) return "x";
      const std::string& text = texts[random() % texts.size()];
      // An empty text gives a single-space query.
      if (text.empty()) return " ";
      const std::size_t begin = random() % text.size();
      // substr stops at the end of the text, so the cut may come out shorter than asked.
      return text.substr(begin, 1 + random() % 12);
    }
    case 1: return random_text(random, 1 + random() % 3);
    default: {
      static const std::vector<std::string> fixed = {"e",    "de",   " ",        "  ",  "-",
                                                     "--",   "\xC3", "\xC3\xA9", "y x", "ploy gr",
                                                     "zzzq", "a1-",  " n0 "};
      return fixed[random() % fixed.size()];
    }
  }
}

// Every document that contains the query is among the candidates (when the
// index names any), across builds, additions and removals (which rebuild).
TEST(KeywordIndex, CandidatesHoldEveryDocumentThatContainsTheQuery) {
  std::mt19937 random(16);
  TextDocs docs;
  // Tokens in more than 4 documents are filed without their list.
  KeywordIndex index(/*min_unlisted_docs=*/4);
  std::vector<KeywordIndex::Doc> live;
  // 60 documents of one to four texts each, every text made of up to seven pieces.
  for (int k = 0; k < 60; ++k) {
    std::vector<std::string> texts;
    for (int t = random() % 4; t >= 0; --t) texts.push_back(random_text(random, random() % 8));
    live.push_back(docs.add(std::move(texts)));
  }
  index.build(live, docs.texts_of(), 2);

  for (int round = 0; round < 40; ++round) {
    for (int q = 0; q < 40; ++q) {
      // The index is queried with an ASCII-folded query, which is also what the reference check
      // expects.
      const std::string query = fold_ascii(random_query(random, docs));
      std::optional<std::vector<KeywordIndex::Doc>> candidates = index.candidates(query);
      // nullopt means the index cannot narrow this query, so there is nothing to check.
      if (!candidates) continue;
      for (KeywordIndex::Doc doc : live) {
        if (!TextDocs::contains(doc, query)) continue;
        // A containing document missing from the candidates would be lost to any search that
        // trusts them.
        EXPECT_NE(std::find(candidates->begin(), candidates->end(), doc), candidates->end())
            << "query \"" << query << "\" round " << round;
      }
      for (KeywordIndex::Doc doc : *candidates)
        EXPECT_NE(std::find(live.begin(), live.end(), doc), live.end()) << "a removed document";
    }
    // Change a few documents: removals (a quarter of them rebuild) and additions.
    for (int change = random() % 6; change > 0; --change) {
      if (random() % 2 && !live.empty()) {
        const std::size_t k = random() % live.size();
        // Removal gets the texts callback as well as the handle.
        index.remove(live[k], docs.texts_of());
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        // New documents get two texts, the second always two pieces long.
        live.push_back(docs.add({random_text(random, random() % 10), random_text(random, 2)}));
        index.add(live.back(), docs.texts_of());
      }
    }
    // The index's live count must track every addition and removal exactly.
    EXPECT_EQ(index.live_docs(), live.size());
  }
}

TEST(KeywordIndex, QueriesNoTokenCanHoldHaveNoCandidates) {
  TextDocs docs;
  std::vector<KeywordIndex::Doc> all = {docs.add({"deploy the gateway", "ops"}),
                                        docs.add({"graph notes"})};
  KeywordIndex index;
  index.build(all, docs.texts_of(), 1);
  // A run that no token holds in the way the query needs rules every document out.
  for (const char* query : {"zzzq", " eploy", "deplo ", "ops-zzzq"})
    EXPECT_EQ(index.candidates(query), std::vector<KeywordIndex::Doc>{}) << query;
  // Otherwise the documents with a token for every run are candidates, even
  // when the tokens lie in different texts.
  EXPECT_EQ(index.candidates("ploy the gat"), std::vector<KeywordIndex::Doc>{all[0]});
  EXPECT_EQ(index.candidates("gateway ops"), std::vector<KeywordIndex::Doc>{all[0]});
  // Without word bytes, or with only short runs, the index cannot narrow.
  EXPECT_EQ(index.candidates("  "), std::nullopt);
  EXPECT_EQ(index.candidates("e-o"), std::nullopt);
}

}  // namespace
}  // namespace lorewood
