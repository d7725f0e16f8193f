// An in-memory graph for graph tests: an empty temporary root opened as an
// index (with the given options), with entries inserted directly (no node
// files are written).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "index/graph_index.h"
#include "support/temp_root.h"

namespace lorewood::testing {

class MemoryGraph {
 public:
  explicit MemoryGraph(const IndexOptions& options = {}) : index_(open_empty(root_, options)) {}

  // Adds node `id` with frontmatter `links` and `body`, stored at `path`
  // (default "<id>.md").
  MemoryGraph& add(const std::string& id, std::vector<std::string> links = {},
                   const std::string& body = "", const std::string& path = "",
                   const std::string& type = "note") {
    NodeMetadata metadata;
    metadata.id = id;
    metadata.node_type = type;
    metadata.links = std::move(links);
    Status inserted =
        index_.insert_entry(std::move(metadata), path.empty() ? id + ".md" : path, body);
    EXPECT_TRUE(inserted) << inserted.error().message();
    return *this;
  }

  // Adds up to `count` nodes whose ids, file stems and link texts are drawn
  // from a few names (shared stems, spaces, blanks, texts spelled like
  // unresolved keys), frontmatter links and wikilinks mixed; returns the ids.
  std::vector<std::string> add_random(std::mt19937& random, int count) {
    const std::vector<std::string> names = {"a", "b",       "c",   "d",
                                            "e", "My Note", "x y", "__unresolved__a"};
    std::vector<std::string> ids;
    for (int k = 0; k < count; ++k) {
      std::string id = names[random() % names.size()] + std::to_string(k % 4);
      if (index_.contains(id)) continue;
      std::string stem = random() % 2 ? names[random() % names.size()] : id;
      std::vector<std::string> links;
      std::string body;
      for (int l = random() % 6; l > 0; --l) {
        std::string text = names[random() % names.size()];
        if (random() % 2) text += std::to_string(random() % 4);
        if (random() % 4 == 0) text = " " + text + " ";
        if (random() % 5 == 0) std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        if (random() % 2)
          links.push_back(text);
        else
          body += "[[" + text + "]] ";
      }
      add(id, links, body, std::to_string(k) + "/" + stem + ".md");
      ids.push_back(id);
    }
    return ids;
  }

  GraphIndex& index() { return index_; }

 private:
  static GraphIndex open_empty(const TempRoot& root, const IndexOptions& options) {
    auto index = GraphIndex::open(root.path(), options);
    EXPECT_TRUE(index) << index.error().message();
    return std::move(*index);
  }

  TempRoot root_;
  GraphIndex index_;
};

}  // namespace lorewood::testing
