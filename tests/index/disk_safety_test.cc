// The index on hostile disks: links out of the root, FIFOs and devices where
// node files should be, trees deeper than PATH_MAX, leftovers of crashed
// writes, and threads that cannot start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "index/graph_index.h"
#include "platform/contained_path.h"
#include "platform/directory.h"
#include "platform/fault_injection.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

std::string error_of(const Status& status) { return status ? "ok" : status.error().message(); }
template <typename T>
std::string error_of(const Result<T>& result) {
  return result ? "ok" : result.error().message();
}

Node make_node(const std::string& id, const fs::path& relative) {
  Node node;
  node.metadata.id = id;
  node.metadata.node_type = "note";
  node.body = "body\n";
  node.relative_path = relative;
  return node;
}

// Every entry under `dir`, to see that nothing appeared or changed there.
std::map<std::string, std::string> files_under(const TempRoot& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file()) files[entry.path().string()] = dir.read(entry.path());
  return files;
}

class DiskSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.node("a.md", "a");
    outside_.node("secret.md", "secret", "outside\n");
    fs::create_directory_symlink(outside_.path(), root_.path() / "link");
  }
  void TearDown() override {
    platform::set_fault_injector({});
    platform::set_thread_start_injector({});
  }

  GraphIndex open() {
    auto index = GraphIndex::open(root_.path());
    EXPECT_TRUE(index) << index.error().message();
    return std::move(*index);
  }

  std::string leaves_root(const fs::path& link) const {
    return (root_.path() / link).string() +
           " is a symbolic link to a directory outside the graph root";
  }

  TempRoot root_;
  TempRoot outside_;
};

// Writes and re-indexing whose directory resolves outside the root are refused
// before anything is written; the file outside is never read into the index.
TEST_F(DiskSafety, NothingIsWrittenOrIndexedThroughALinkOutOfTheRoot) {
  GraphIndex index = open();
  EXPECT_EQ(index.sorted_ids(), std::vector<std::string>{"a"}) << "the walk does not follow links";
  const auto before = files_under(outside_);
  for (const fs::path& relative : {fs::path("link/evil.md"), fs::path("link/new/evil.md")}) {
    SCOPED_TRACE(relative);
    EXPECT_EQ(error_of(index.create_node(make_node("evil", relative))),
              "failed to write node at " + (root_.path() / relative).string() + ": " +
                  leaves_root("link"));
  }
  EXPECT_EQ(error_of(index.update_file("link/secret.md")),
            "graph index error: path " + (root_.path() / "link/secret.md").string() +
                " is not under graph root " + root_.path().string() + ": " + leaves_root("link"));
  EXPECT_EQ(files_under(outside_), before);
  EXPECT_EQ(index.sorted_ids(), std::vector<std::string>{"a"});

  // A node file that is itself a link to a file elsewhere is read, as before.
  fs::create_symlink(outside_.path() / "secret.md", root_.path() / "alias.md");
  auto id = index.update_file("alias.md");
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(id->value_or(""), "secret");
}

// A directory swapped for a link after the scan: reads, writes and deletes of
// the node under it are refused, and the outside file stays as it was.
TEST_F(DiskSafety, ADirectorySwappedForALinkIsNotFollowed) {
  root_.node("sub/secret.md", "secret", "inside\n");
  GraphIndex index = open();
  fs::remove_all(root_.path() / "sub");
  outside_.node("sub/secret.md", "secret", "outside\n");
  fs::create_directory_symlink(outside_.path() / "sub", root_.path() / "sub");
  const auto before = files_under(outside_);
  const std::string full = (root_.path() / "sub/secret.md").string();
  EXPECT_EQ(error_of(index.read_node("secret")),
            "failed to read node at " + full + ": " + leaves_root("sub"));
  EXPECT_EQ(error_of(index.suppress_node("secret", "x")),
            "failed to read node at " + full + ": " + leaves_root("sub"));
  EXPECT_EQ(error_of(index.update_node(make_node("secret", "sub/secret.md"))),
            "failed to write node at " + full + ": " + leaves_root("sub"));
  EXPECT_EQ(error_of(index.delete_node("secret")),
            "failed to delete node at " + full + ": " + leaves_root("sub"));
  EXPECT_EQ(files_under(outside_), before);
}

// What cannot be read whole, or would never end, is refused at once: a node
// file replaced by a FIFO or a device after the scan (the scan itself takes
// regular files only), or one too large to index.
TEST_F(DiskSafety, FifosDevicesAndHugeFilesAreRefusedWithoutHanging) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file (a FIFO)"},
      {"zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file (a character device)"},
      {"huge",
       [](const fs::path& p) {
         std::FILE* file = std::fopen(p.c_str(), "w");
         ASSERT_EQ(::ftruncate(::fileno(file), (std::int64_t{256} << 20) + 1), 0);
         std::fclose(file);
       },
       "file is larger than the 256 MiB limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bad = root_.node(std::string(c.name) + ".md", c.name);
    GraphIndex index = open();
    fs::remove(bad);
    c.make(bad);
    const std::string refused = "failed to read node at " + bad.string() + ": " + c.error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(index.read_node(c.name)), refused);
    EXPECT_EQ(error_of(index.update_file(bad)), refused);
    EXPECT_NE(index.entry(c.name), nullptr) << "a failed update leaves the index as it was";
    if (std::string(c.name) == "huge") {
      EXPECT_EQ(error_of(GraphIndex::open(root_.path())), refused);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    fs::remove(bad);
  }
}

// A node far deeper than PATH_MAX is indexed, read, changed and deleted.
TEST_F(DiskSafety, NodesDeeperThanPathMaxAreIndexed) {
  fs::path relative;
  for (int depth = 0; depth < 20; ++depth) relative /= std::string(250, 'a' + depth);
  relative /= "deep.md";
  ASSERT_GT((root_.path() / relative).native().size(), 4096u);
  {
    GraphIndex index = open();
    ASSERT_TRUE(index.create_node(make_node("deep", relative)));
  }
  GraphIndex index = open();
  EXPECT_EQ(index.sorted_ids(), (std::vector<std::string>{"a", "deep"}));
  EXPECT_EQ(index.entry("deep")->relative_path, relative);
  ASSERT_TRUE(index.suppress_node("deep", "too deep"));
  auto node = index.read_node("deep");
  ASSERT_TRUE(node) << node.error().message();
  EXPECT_EQ(node->metadata.extra.count("suppressed"), 1u);
  ASSERT_TRUE(index.delete_node("deep"));
  EXPECT_FALSE(*platform::exists_under(root_.path(), relative));
}

// Temporary files of writes that a crash interrupted are removed at open:
// only our names, only regular files of ours with owner-only permissions, only
// when no live write holds them.
TEST_F(DiskSafety, OpenRemovesAbandonedTemporaryFilesOnly) {
  auto make = [&](const std::string& relative, unsigned mode, bool old) {
    const fs::path path = root_.write(relative, "partial");
    fs::permissions(path, static_cast<fs::perms>(mode));
    if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    return path;
  };
  const fs::path removed[] = {make(".tmpAbC123", 0600, true), make("sub/.tmp000000", 0600, true)};
  const fs::path kept[] = {
      make(".tmpFresh1", 0600, false),  // may belong to a write that runs now
      make(".tmpShared", 0640, true),   // not owner-only: not ours
      make(".tmpToolong", 0600, true),  // not our pattern
      make(".tmp12345", 0600, true),    // nor this
      make("tmpAbC123", 0600, true),    // nor this
  };
  fs::create_symlink(outside_.path() / "secret.md", root_.path() / ".tmpLinked");
  const fs::path held = make(".tmpHeld00", 0600, true);
  auto dir = platform::Directory::open(root_.path());
  auto lock = dir->lock_existing_file(".tmpHeld00");  // a live write's lock
  ASSERT_TRUE(lock && *lock);

  GraphIndex index = open();
  for (const fs::path& path : removed) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::is_symlink(root_.path() / ".tmpLinked"));
  EXPECT_EQ(outside_.read("secret.md"), "---\nid: secret\ntype: note\n---\noutside\n");

  // A rescan (after a rolled-back batch) leaves them: only open cleans up.
  make(".tmpLater1", 0600, true);
  ASSERT_TRUE(index.rescan());
  EXPECT_TRUE(fs::exists(root_.path() / ".tmpLater1"));
}

// Threads that cannot start leave the scan to the calling thread: the same
// index, no crash.
TEST_F(DiskSafety, ScanWithoutThreadsGivesTheSameIndex) {
  for (int k = 0; k < 600; ++k)
    root_.node("n/" + std::to_string(k) + ".md", "n" + std::to_string(k));
  const std::vector<std::string> threaded = open().sorted_ids();
  ASSERT_EQ(threaded.size(), 601u);
  int starts = 0;
  platform::set_thread_start_injector([&] { return ++starts > 0; });
  EXPECT_EQ(open().sorted_ids(), threaded);
  EXPECT_GT(starts, 0) << "the scan asked for threads";
}

// A node file that cannot be examined is not taken for a deleted one: the
// deletion fails and the node stays, on disk and in the index.
TEST_F(DiskSafety, DeleteFailsWhenTheFileCannotBeExamined) {
  GraphIndex index = open();
  platform::set_fault_injector([&](platform::FsOp op, const fs::path& path) {
    return op == platform::FsOp::Stat && path.filename() == "a.md" ? EIO : 0;
  });
  EXPECT_EQ(error_of(index.delete_node("a")), "failed to delete node at " +
                                                  (root_.path() / "a.md").string() +
                                                  ": Input/output error (os error 5)");
  platform::set_fault_injector({});
  EXPECT_TRUE(fs::exists(root_.path() / "a.md"));
  EXPECT_TRUE(index.contains("a"));
  fs::remove(root_.path() / "a.md");
  EXPECT_EQ(error_of(index.delete_node("a")), "ok") << "a file already gone is no failure";
}

TEST_F(DiskSafety, ScanReadFailureNamesTheFile) {
  platform::set_fault_injector([&](platform::FsOp op, const fs::path& path) {
    return op == platform::FsOp::Read && path.filename() == "a.md" ? EIO : 0;
  });
  EXPECT_EQ(error_of(GraphIndex::open(root_.path())), "failed to read node at " +
                                                          (root_.path() / "a.md").string() +
                                                          ": Input/output error (os error 5)");
}

}  // namespace
}  // namespace lorewood
