// Crash safety of memory batches, step by step: a child process applies a
// batch and dies (_exit) just before its k-th file-system operation, for every
// k from the first operation to the last; the root, opened again, must hold
// every node file of the root (not only those the batch touches) exactly as
// before the batch, or (only once the manifest is gone) exactly as after it.
// The same batches also meet a single failing operation at every step, in
// process: the batch either succeeds, or fails with the root as before (or,
// when only the removal of its finished journal failed, with the edits kept
// until the next open rolls them back).
//
// The stop points come from the seam's fault injector, not from timing, so
// every run stops at the same places.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "batch/memory_batch_fixture.h"
#include "batch/memory_batch_parse.h"

namespace lorewood {
namespace {

using memory_batch::Create;
using memory_batch::Delete;
using memory_batch::Merge;
using memory_batch::Suppress;
using memory_batch::Unsuppress;
using memory_batch::Update;
using testing::batch_dirs;
using testing::NodeState;
using testing::TempRoot;
namespace fs = std::filesystem;

using RootState = std::map<std::string, NodeState>;  // relative path -> content
using Ops = std::vector<MemoryBatchOperation>;

// Every node file of the root, parsed (the state directory aside), and every
// other file by name: what a crash must leave wholly before or after.
RootState root_state(const fs::path& root) {
  RootState state;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    if (relative == ".lorewood") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || relative.filename().string().starts_with(".tmp")) continue;
    auto node = Node::from_file(it->path(), root);
    state[relative.string()] =
        node ? NodeState{node->metadata, node->body} : NodeState{NodeMetadata{.id = "<bad>"}, ""};
  }
  return state;
}

Create create(const std::string& id, const std::string& body) {
  MemoryBatchRecord record = {{"op", "create"},
                              {"id", id},
                              {"kind", "task"},
                              {"body", body},
                              {"links", std::vector<std::string>{"n00"}}};
  return std::get<Create>(parse_memory_batch(std::vector<MemoryBatchRecord>{record})->front());
}

std::string id(int k) {
  char name[8];
  std::snprintf(name, sizeof name, "n%02d", k);
  return name;
}

// Twelve linked nodes, two of them in a subdirectory, and one file that no
// batch touches.
void generate_root(const TempRoot& root) {
  for (int k = 0; k < 12; ++k) {
    const std::string dir = k >= 10 ? "sub/" : "";
    root.node(dir + id(k) + ".md", id(k),
              "Note " + std::to_string(k) + " [[" + id((k + 1) % 12) + "]]\n",
              "links:\n- " + id((k + 5) % 12) + "\n");
  }
  root.write("untouched.txt", "not a node\n");
}

struct Shape {
  const char* name;
  Ops ops;
};

std::vector<Shape> shapes() {
  return {
      {"updates and suppressions",
       {Update{"n00", "u0\n"}, Suppress{"n01", "old"}, Update{"n10", "u10\n"}, Unsuppress{"n01"},
        Suppress{"n02", std::nullopt}}},
      {"merges", {Merge{"n03", "n04"}, Merge{"n03", "n11"}, Update{"n03", "merged\n"}}},
      {"creates and deletes",
       {create("fresh", "new node\n"), create("deep/nested", "in a new directory\n"), Delete{"n05"},
        Delete{"n10"}, create("n05", "same id, new node\n")}},
      {"many small edits",
       {Update{"n00", "a\n"}, Update{"n01", "b\n"}, Update{"n02", "c\n"}, Update{"n06", "d\n"},
        Suppress{"n07", "e"}, Update{"n08", "f\n"}, Update{"n09", "g\n"}}},
      {"everything",
       {create("m", "m\n"), Merge{"m", "n06"}, Suppress{"m", "checked"}, Delete{"n07"},
        Update{"n08", "u8\n"}, Merge{"n09", "n08"}, create("n07", "again\n")}},
  };
}

// The file-system operations of one run of the batch, in order.
struct Trace {
  std::vector<std::pair<platform::FsOp, fs::path>> steps;
  // Steps that decide the outcome: from the manifest's rename on a crash is
  // rolled back; from its removal on, the batch is kept.
  std::size_t manifest_renamed = 0, manifest_removed = 0;
};

void copy_root(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

Trace trace_batch(const fs::path& source, const Ops& ops, RootState& post) {
  TempRoot root;
  copy_root(source, root.path());
  auto index = GraphIndex::open(root.path());
  EXPECT_TRUE(index);
  Trace trace;
  platform::set_fault_injector([&](platform::FsOp op, const fs::path& path) {
    trace.steps.emplace_back(op, path);
    if (path.filename() == kManifestName) {
      if (op == platform::FsOp::Rename) trace.manifest_renamed = trace.steps.size();
      if (op == platform::FsOp::Remove) trace.manifest_removed = trace.steps.size();
    }
    return 0;
  });
  auto labels = apply_memory_batch(*index, ops);
  platform::set_fault_injector({});
  EXPECT_TRUE(labels) << labels.error().message();
  post = root_state(root.path());
  return trace;
}

// The child dies just before step `stop` (counted from 1).
void crash_at(const fs::path& root, const Ops& ops, std::size_t stop) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto index = GraphIndex::open(root);
    if (!index) ::_exit(2);
    std::size_t step = 0;
    platform::set_fault_injector([&](platform::FsOp, const fs::path&) {
      if (++step == stop) ::_exit(0);
      return 0;
    });
    (void)apply_memory_batch(*index, ops);
    ::_exit(3);  // the stop point was never reached
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

class CrashSafetySteps : public ::testing::Test {
 protected:
  // The stop points are about a process that dies, not about the disk: the
  // roots live in memory where the system offers it, which spares the
  // thousands of fsyncs of these runs.
  void SetUp() override {
    if (const char* tmpdir = std::getenv("TMPDIR")) saved_tmpdir_ = tmpdir;
    if (fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  void TearDown() override {
    platform::set_fault_injector({});
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(CrashSafetySteps, EveryStopPointLeavesTheRootBeforeOrAfter) {
  TempRoot source;
  generate_root(source);
  const RootState pre = root_state(source.path());
  std::size_t points = 0, kept = 0;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    RootState post;
    const Trace trace = trace_batch(source.path(), shape.ops, post);
    ASSERT_NE(pre, post);
    ASSERT_GT(trace.manifest_renamed, 0u);
    ASSERT_GT(trace.manifest_removed, trace.manifest_renamed);
    for (std::size_t stop = 1; stop <= trace.steps.size(); ++stop, ++points) {
      TempRoot root;
      copy_root(source.path(), root.path());
      crash_at(root.path(), shape.ops, stop);
      auto reopened = GraphIndex::open(root.path());
      ASSERT_TRUE(reopened) << "stop " << stop << ": " << reopened.error().message();
      const bool keeps = stop > trace.manifest_removed;
      kept += keeps;
      EXPECT_EQ(root_state(root.path()), keeps ? post : pre)
          << "stop " << stop << " before " << static_cast<int>(trace.steps[stop - 1].first) << " "
          << trace.steps[stop - 1].second;
      EXPECT_TRUE(batch_dirs(root.path()).empty()) << "stop " << stop;
      EXPECT_EQ(reopened->size(), (keeps ? post : pre).size() - 1) << "the index holds every node";
    }
  }
  std::printf("[ stop points ] %zu, of which %zu after the manifest was removed\n", points, kept);
  EXPECT_GE(points, 500u);
}

// A single failing step: the batch reports the failure with every file back
// as before, or keeps the edits when only its journal's removal failed; a
// reopen then keeps them too unless the manifest survived.
TEST_F(CrashSafetySteps, EveryFailingStepIsRolledBackInProcess) {
  TempRoot source;
  generate_root(source);
  const RootState pre = root_state(source.path());
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    RootState post;
    const Trace trace = trace_batch(source.path(), shape.ops, post);
    for (std::size_t failing = 1; failing <= trace.steps.size(); ++failing) {
      TempRoot root;
      copy_root(source.path(), root.path());
      auto index = GraphIndex::open(root.path());
      ASSERT_TRUE(index);
      std::size_t step = 0;
      platform::set_fault_injector(
          [&](platform::FsOp, const fs::path&) { return ++step == failing ? EIO : 0; });
      auto labels = apply_memory_batch(*index, shape.ops);
      platform::set_fault_injector({});
      const RootState now = root_state(root.path());
      // Once every operation is applied, only the journal's removal can fail:
      // the edits stay, and a manifest it left makes the next open undo them.
      const bool applied =
          labels || labels.error().message().starts_with(
                        "graph index error: failed to remove completed batch journal: ");
      EXPECT_EQ(now, applied ? post : pre)
          << "failing step " << failing << " (" << static_cast<int>(trace.steps[failing - 1].first)
          << " " << trace.steps[failing - 1].second
          << "): " << (labels ? "ok" : labels.error().message());
      bool manifest_left = false;
      for (const std::string& name : batch_dirs(root.path()))
        manifest_left |= fs::exists(transactions_dir(root.path()) / name / kManifestName);
      auto reopened = GraphIndex::open(root.path());
      ASSERT_TRUE(reopened) << reopened.error().message();
      EXPECT_EQ(root_state(root.path()), manifest_left ? pre : now) << "failing step " << failing;
      EXPECT_TRUE(batch_dirs(root.path()).empty());
    }
  }
}

}  // namespace
}  // namespace lorewood
