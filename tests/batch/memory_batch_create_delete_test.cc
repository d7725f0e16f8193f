// Batches that create and delete nodes: validation of ids and paths through
// the batch, application, and rollback (a failed operation, or an exception
// mid-batch) that removes what the batch created and restores what it deleted.
#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "batch/memory_batch_fixture.h"
#include "batch/memory_batch_parse.h"

namespace lorewood {
namespace {

using memory_batch::Create;
using memory_batch::Delete;
using memory_batch::Merge;
using memory_batch::Suppress;
using memory_batch::Update;
using testing::batch_dirs;
using testing::MemoryBatchTest;
using testing::node_state;
using Ops = std::vector<MemoryBatchOperation>;
using Labels = std::vector<std::string>;
namespace fs = std::filesystem;

// Both overloads turn an outcome into "ok" or its error message, so a case table can compare
// results as plain strings.
std::string error_of(const Status& status) { return status ? "ok" : status.error().message(); }
std::string error_of(const Result<Labels>& result) {
  return result ? "ok" : result.error().message();
}

// A create operation as a record would give it.
Create create(const std::string& id, const std::string& kind = "decision",
              const std::string& body = "") {
  // Built as a record and parsed, so the Create gets whatever defaults the parser fills in for
  // keys left out, exactly like a Create from a real batch.
  MemoryBatchRecord record = {{"op", "create"}, {"id", id}, {"kind", kind}, {"body", body}};
  auto ops = parse_memory_batch(std::vector<MemoryBatchRecord>{record});
  EXPECT_TRUE(ops);
  return std::get<Create>(ops->front());
}

// Fixture root: nodes a, b and c, plus a node whose id "held" differs from its file path x.md.
class CreateDelete : public MemoryBatchTest {
 protected:
  void SetUp() override {
    for (const std::string id : {"a", "b", "c"}) put(id, "body of " + id + "\n");
    put("held", "holds x.md", "");
    // Splitting id from path lets one case collide on the path alone (creating x) and another free
    // that path by deleting held.
    fs::rename(root() / "held.md", root() / "x.md");  // id "held" at path x.md
  }
  void TearDown() override {
    MemoryBatchTest::TearDown();
    // Cleared after the base teardown so that an injector set by one test, which captures that
    // test's locals by reference, never fires in a later test.
    platform::set_fault_injector({});
  }
};

TEST_F(CreateDelete, ValidationFollowsIdsAndPathsThroughTheBatch) {
  GraphIndex index = open();
  // Validation replays the batch against the ids and paths the earlier operations leave behind.
  // Merge{target, source} removes the source, so Merge{"a","b"} leaves b gone and frees its id for
  // reuse by a create.
  const std::vector<std::pair<Ops, std::string>> cases = {
      {{create("a")}, "node a already exists at a.md"},
      {{create("n"), create("n")}, "node n already exists at n.md"},
      {{create("x")}, "graph index error: a node already exists at path x.md"},
      {{create(".lorewood/n")}, "graph index error: node paths must not live under `.lorewood/`"},
      {{Delete{"zz"}}, "node zz not found"},
      {{Delete{"a"}, Update{"a", "x"}}, "node a not found"},
      {{Delete{"a"}, Delete{"a"}}, "node a not found"},
      {{create("n"), Delete{"n"}, Suppress{"n", std::nullopt}}, "node n not found"},
      {{Merge{"a", "b"}, Delete{"b"}}, "node b not found"},
      // What a batch may do with the nodes it creates and deletes:
      {{create("n"), Update{"n", "x"}, Merge{"n", "a"}, Merge{"b", "n"}}, "ok"},
      {{create("n"), Delete{"n"}, create("n")}, "ok"},
      {{Delete{"a"}, create("a")}, "ok"},
      {{Delete{"held"}, create("x")}, "ok"},  // x.md is free once held is gone
      {{Merge{"b", "a"}, create("a", "task")}, "ok"},
  };
  for (const auto& [ops, message] : cases) {
    EXPECT_EQ(error_of(validate_memory_batch(index, ops)), message);
  }
  // Validating alone writes nothing: no state directory appears.
  EXPECT_FALSE(fs::exists(root() / ".lorewood"));
}

TEST_F(CreateDelete, AppliesCreatesAndDeletesWithTheirLabels) {
  GraphIndex index = open();
  // Uses "type" in place of "kind", with a list of links and two keys the metadata has no field
  // for; these end up in metadata.extra.
  MemoryBatchRecord full = {{"op", "create"},
                            {"id", "pref"},
                            {"type", "custom"},
                            {"body", "Dark mode.\n"},
                            {"links", std::vector<std::string>{"a", "b"}},
                            {"project", "ui"},
                            {"confidence", 1.5}};
  auto parsed = parse_memory_batch(std::vector<MemoryBatchRecord>{full});
  ASSERT_TRUE(parsed);
  Ops ops = {(*parsed)[0],   create("n", "decision", "new\n"),
             Delete{"a"},    Merge{"n", "b"},
             Delete{"held"}, create("x", "task")};
  auto labels = apply_memory_batch(index, ops);
  ASSERT_TRUE(labels) << labels.error().message();
  // Labels come back in batch order, and the merge label reads source->target.
  EXPECT_EQ(*labels, (Labels{"create:pref", "create:n", "delete:a", "merge:b->n", "delete:held",
                             "create:x"}));
  EXPECT_TRUE(batch_dirs(root()).empty());
  GraphIndex reopened = open();
  // a was deleted, b merged into n, held deleted, and x now takes the path x.md that held left
  // free.
  EXPECT_EQ(reopened.sorted_ids(), (Labels{"c", "n", "pref", "x"}));
  auto pref = reopened.read_node("pref");
  ASSERT_TRUE(pref);
  EXPECT_EQ(pref->metadata.node_type, "custom");
  EXPECT_EQ(pref->metadata.links, (Labels{"a", "b"}));
  // The 1.5 given in the record is stored as 1.0.
  EXPECT_EQ(pref->metadata.extra.at("confidence"), YamlValue::floating(1.0));
  EXPECT_EQ(pref->metadata.extra.at("project"), YamlValue::string("ui"));
  EXPECT_TRUE(reopened.read_node("n")->body.starts_with("new\n"));
  EXPECT_EQ(reopened.read_node("x")->metadata.node_type, "task");
  EXPECT_FALSE(fs::exists(root() / "a.md"));
}

// A failed operation (or one that throws) restores the deleted nodes and
// removes the created ones at once; the index follows the files.
TEST_F(CreateDelete, RollbackUndoesCreatesAndDeletes) {
  // Also captures n and m, which do not exist yet, so the comparison checks that the rollback
  // removes them again.
  const auto before = states({"a", "b", "c", "n", "m"});
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "exception" : "error");
    GraphIndex index = open();
    // The fault is injected only once, at the rename of c.md, which is written by the batch's last
    // operation. Every earlier operation is already applied when it fails, and the rollback's own
    // renames pass through untouched.
    bool fired = false;  // the operation fails, not the rollback
    platform::set_fault_injector([&](platform::FsOp op, const fs::path& path) {
      if (fired || op != platform::FsOp::Rename || path != root() / "c.md") return 0;
      fired = true;
      if (throws) throw std::bad_alloc();
      // EIO shows up in the error message below as "os error 5".
      return EIO;
    });
    const Ops ops = {create("n"), Delete{"a"}, Merge{"n", "b"}, create("m"), Update{"c", "x"}};
    if (throws) {
      EXPECT_THROW((void)apply_memory_batch(index, ops), std::bad_alloc);
    } else {
      EXPECT_EQ(error_of(apply_memory_batch(index, ops)), "failed to write node at " +
                                                              (root() / "c.md").string() +
                                                              ": Input/output error (os error 5)");
    }
    platform::set_fault_injector({});
    // Checked before any reopen: the rollback happened in the call.
    EXPECT_EQ(states({"a", "b", "c", "n", "m"}), before);
    EXPECT_TRUE(batch_dirs(root()).empty());
    // The in-memory index is restored too, without reopening: held still appears, and n and m do
    // not.
    EXPECT_EQ(index.sorted_ids(), (Labels{"a", "b", "c", "held"}));
  }
}

// A file at the path of a node to create, unknown to the index, is never
// taken by the batch or by its rollback.
TEST_F(CreateDelete, AFileInTheWayFailsBeforeAnythingIsWritten) {
  GraphIndex index = open();
  // Written straight to disk, bypassing the index, so the index does not know this file.
  root_.write("n.md", "not ours");
  // Update a comes first, yet nothing is written: the path conflict is found before any write, and
  // the file is neither overwritten nor removed.
  EXPECT_EQ(error_of(apply_memory_batch(index, Ops{Update{"a", "x"}, create("n")})),
            "node n already exists at n.md");
  EXPECT_EQ(root_.read("n.md"), "not ours");
  // No state directory means no journal was ever started.
  EXPECT_FALSE(fs::exists(root() / ".lorewood"));
  EXPECT_EQ(node_state(root(), "a").body, "body of a\n");
}

TEST(MemoryBatchParse, CreateAndDeleteRecords) {
  auto quote = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  auto refusal = [&](MemoryBatchRecord record) {
    auto parsed = parse_memory_batch(std::vector<MemoryBatchRecord>{std::move(record)});
    // Returns "parsed" on success, so each expectation is a single string comparison.
    return parsed ? "parsed" : parsed.error().message(quote);
  };
  EXPECT_EQ(refusal({{"op", "delete"}, {"id", "a"}}), "parsed");
  EXPECT_EQ(refusal({{"op", "create"}, {"id", "a"}, {"kind", "task"}}), "parsed");
  // A confidence given as numeric text is accepted, while "high" is refused below.
  EXPECT_EQ(refusal({{"op", "create"}, {"id", "a"}, {"type", "note"}, {"confidence", "0.5"}}),
            "parsed");
  const std::pair<MemoryBatchRecord, std::string> cases[] = {
      {{{"op", "delete"}}, "memory batch \"delete\" requires \"id\""},
      {{{"op", "create"}, {"kind", "task"}}, "memory batch \"create\" requires \"id\""},
      {{{"op", "create"}, {"id", "a"}}, "memory batch \"create\" requires \"kind\" or \"type\""},
      {{{"op", "create"}, {"id", "a"}, {"kind", "task"}, {"type", "x"}},
       "memory batch \"create\" takes \"kind\" or \"type\", not both"},
      {{{"op", "create"}, {"id", "a"}, {"kind", "Task"}}, "unsupported memory kind: Task"},
      {{{"op", "create"}, {"id", "a"}, {"kind", "task"}, {"links", "b"}},
       "memory batch \"create\" has an invalid \"links\": expected a list of text"},
      {{{"op", "create"}, {"id", "a"}, {"kind", "task"}, {"confidence", "high"}},
       "memory batch \"create\" has an invalid \"confidence\": expected a number"},
      {{{"op", "delete"}, {"id", 3.0}},
       "memory batch \"delete\" has an invalid \"id\": expected text"},
  };
  for (const auto& [record, message] : cases) EXPECT_EQ(refusal(record), message);
}

}  // namespace
}  // namespace lorewood
