// The edges the index keeps equal the edges resolved from scratch, in both
// link modes, after every kind of change: creates, updates, deletes, merges,
// suppressions, update_file of notes and attachments, memory batches,
// rescans, and in copies of the index taken along the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batch/memory_batch_apply.h"
#include "graph/adjacency.h"
#include "graph/traversal.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;
using Ids = std::vector<std::string>;

// Names shared by many files (so that links pick the nearest), a folder's
// index and README, ids spelled like unresolved keys, spaces and case.
const std::vector<std::string> kFolders = {"", "a/", "a/b/", "c/"};
const std::vector<std::string> kStems = {"Note",  "note",   "My Note",         "x",
                                         "index", "README", "__unresolved__x", "y"};
const std::vector<std::string> kLinks = {
    "[[Note]]",        "[[a/Note]]",       "[[x|alias]]", "[[#h]]",      "[y](../a/x.md)",
    "[z](/c/Note.md)", "![[pic.png]]",     "[[ Note ]]",  "[[ghost]]",   "[[__unresolved__x]]",
    "[[x]]",           "[w](b/)",          "[v](./y)",    "[[My Note]]", "[[a/]]",
    "[[n3]]",          "[p](img/pic.png)", "[[NOTE.md]]", "[[y]]",       "[[x]] [[x]]"};
const std::vector<std::string> kFrontmatterLinks = {
    "Note", " x ", "ghost", "My Note", "n1", "", "   ", "__unresolved__x", "y"};

class RandomNotes {
 public:
  RandomNotes(unsigned seed, bool obsidian) : random_(seed), obsidian_(obsidian) {}

  std::string path() {
    return kFolders[random_() % kFolders.size()] + kStems[random_() % kStems.size()] + ".md";
  }

  Node node(const std::string& id, const std::string& relative_path) {
    Node node;
    node.metadata.id = id;
    node.metadata.node_type = "note";
    for (int k = random_() % 3; k > 0; --k)
      node.metadata.links.push_back(kFrontmatterLinks[random_() % kFrontmatterLinks.size()]);
    for (int k = random_() % 5; k > 0; --k) node.body += kLinks[random_() % kLinks.size()] + " ";
    node.relative_path = relative_path;
    return node;
  }

  // An id for a new node: a name shared with stems, or a fresh one.
  std::string id(int serial) {
    if (random_() % 3 == 0) return kStems[random_() % kStems.size()];
    return "n" + std::to_string(serial);
  }

  std::mt19937& random() { return random_; }
  bool obsidian() const { return obsidian_; }

 private:
  std::mt19937 random_;
  bool obsidian_;
};

void expect_kept_edges_are_resolved_edges(const GraphIndex& index, const std::string& when) {
  const GraphAdjacency kept = adjacency(index);
  const GraphAdjacency fresh = resolved_adjacency(index);
  for (const std::string& id : index.sorted_ids()) {
    EXPECT_EQ(kept.outgoing(id).to_vector(), fresh.outgoing(id).to_vector())
        << "outgoing of " << id << " " << when;
    EXPECT_EQ(kept.incoming(id).to_vector(), fresh.incoming(id).to_vector())
        << "incoming of " << id << " " << when;
    const auto kept_open = kept.unresolved(id), fresh_open = fresh.unresolved(id);
    EXPECT_EQ(Ids(kept_open.begin(), kept_open.end()), Ids(fresh_open.begin(), fresh_open.end()))
        << "unresolved of " << id << " " << when;
    auto in = backlinks(index, id);
    ASSERT_TRUE(in);
    EXPECT_EQ(*in, fresh.incoming(id).to_vector()) << "backlinks of " << id << " " << when;
    auto walked = traverse(index, id, 3, TraversalOrder::Bfs);
    auto walked_fresh = traverse(fresh, index, id, 3, TraversalOrder::Bfs);
    ASSERT_TRUE(walked && walked_fresh);
    EXPECT_EQ(walked->nodes(), walked_fresh->nodes()) << "traversal from " << id << " " << when;
  }
}

// Applies one random change through the index; returns its name.
std::string change_once(GraphIndex& index, const TempRoot& root, RandomNotes& notes, int step) {
  std::mt19937& random = notes.random();
  const Ids present = index.sorted_ids();
  const std::string some = present.empty() ? "" : present[random() % present.size()];
  switch (present.empty() ? 0 : random() % 11) {
    case 0:
    case 1: {
      const std::string relative = notes.path();
      (void)index.create_node(notes.node(notes.id(step), relative));  // may exist: refused
      return "create";
    }
    case 2: {
      Node node = notes.node(some, index.entry(some)->relative_path);
      EXPECT_TRUE(index.update_node(std::move(node)));
      return "update";
    }
    case 3: EXPECT_TRUE(index.delete_node(some)); return "delete";
    case 4: {
      const std::string other = present[random() % present.size()];
      if (other != some) {
        EXPECT_TRUE(index.merge_nodes(some, other));
      }
      return "merge";
    }
    case 5: {
      // Another program writes a note (perhaps with a new id) or removes one.
      const std::string relative = notes.path();
      if (random() % 3 == 0) {
        std::filesystem::remove(root.path() / relative);
      } else {
        const Node node = notes.node(notes.id(step), relative);
        root.write(relative, *node.to_markdown());
      }
      (void)index.update_file(relative);  // a duplicate id is refused
      return "update_file";
    }
    case 6: {
      const std::string relative = random() % 2 ? "img/pic.png" : "pic.png";
      if (std::filesystem::exists(root.path() / relative))
        std::filesystem::remove(root.path() / relative);
      else
        root.write(relative, "png");
      EXPECT_TRUE(index.update_file(relative));
      return "update_file of an attachment";
    }
    case 7: {
      std::vector<MemoryBatchOperation> batch = {
          memory_batch::Update{some, kLinks[random() % kLinks.size()]}};
      const std::string other = present[random() % present.size()];
      if (other != some) batch.push_back(memory_batch::Merge{some, other});
      EXPECT_TRUE(apply_memory_batch(index, batch));
      return "memory batch";
    }
    case 8: EXPECT_TRUE(index.suppress_node(some, std::nullopt)); return "suppress";
    case 9: {
      // Several files change on disk at once; a refresh finds them all.
      for (int edit = 0; edit < 3; ++edit) {
        const std::string relative = notes.path();
        if (random() % 3 == 0)
          std::filesystem::remove(root.path() / relative);
        else
          root.write(relative, *notes.node(notes.id(step * 4 + edit), relative).to_markdown());
      }
      const std::string attachment = random() % 2 ? "img/pic.png" : "pic.png";
      if (std::filesystem::exists(root.path() / attachment))
        std::filesystem::remove(root.path() / attachment);
      else
        root.write(attachment, "png");
      EXPECT_TRUE(index.refresh());
      return "refresh";
    }
    default:
      // Files written above may share an id, which fails a strict rescan;
      // the entries it keeps must still agree with their edges.
      (void)index.rescan();
      return "rescan";
  }
}

class StoredEdges : public ::testing::TestWithParam<bool> {};

TEST_P(StoredEdges, EqualEdgesResolvedFromScratchThroughChanges) {
  const bool obsidian = GetParam();
  for (unsigned seed = 0; seed < 4; ++seed) {
    TempRoot root;
    RandomNotes notes(seed, obsidian);
    for (int k = 0; k < 12; ++k) {
      const Node node = notes.node("n" + std::to_string(k), notes.path());
      root.write(node.relative_path, *node.to_markdown());
    }
    root.write("img/pic.png", "png");
    auto opened = GraphIndex::open(root.path(), obsidian ? IndexOptions::vault() : IndexOptions{});
    ASSERT_TRUE(opened) << opened.error().message();
    GraphIndex index = std::move(*opened);
    expect_kept_edges_are_resolved_edges(index, "after open");
    for (int step = 0; step < 40; ++step) {
      std::optional<GraphIndex> copy;
      if (step % 7 == 0) copy = index;
      const std::string change = change_once(index, root, notes, 100 + step);
      const std::string when = "after " + change + " (seed " + std::to_string(seed) + ", step " +
                               std::to_string(step) + ")";
      expect_kept_edges_are_resolved_edges(index, when);
      if (copy) expect_kept_edges_are_resolved_edges(*copy, "in a copy taken before, " + when);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A node whose id is an unresolved key can be hidden from a source's edges by
// the seen set; its leaving must still reach that source.
TEST(StoredEdges, NodeHiddenByTheSeenSetLeaves) {
  TempRoot root;
  root.write("s.md", "---\nid: s\ntype: note\nlinks: [x, __unresolved__x]\n---\n");
  root.write("u.md", "---\nid: __unresolved__x\ntype: note\n---\n");
  auto index = GraphIndex::open(root.path());
  ASSERT_TRUE(index);
  EXPECT_EQ(adjacency(*index).outgoing("s").to_vector(), Ids{});
  ASSERT_TRUE(index->delete_node("__unresolved__x"));
  const GraphAdjacency after = adjacency(*index);
  const auto open = after.unresolved("s");
  EXPECT_EQ(Ids(open.begin(), open.end()), (Ids{"x", "__unresolved__x"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, StoredEdges, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "obsidian" : "strict"; });

}  // namespace
}  // namespace lorewood
