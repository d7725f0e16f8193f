// File times read relative to held directories agree with a stat of the path.
#include "platform/modified_times.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/fault_injection.h"
#include "support/temp_root.h"

namespace lorewood::platform {
namespace {

namespace fs = std::filesystem;
using lorewood::testing::TempRoot;

// The modification time of `path` as stat(2) gives it (links followed).
std::optional<long long> stat_time(const fs::path& path) {
  // stat follows symlinks, so for a link this gives its target's time; this is the reference
  // ModifiedTimes must match.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Only whole seconds are compared; for a time before the epoch, tv_sec is the rounded-down
  // value.
  return static_cast<long long>(info.st_mtim.tv_sec);
}

void set_time(const fs::path& path, long long seconds) {
  // from_sys maps a system-clock time onto the file clock; negative seconds give a time before the
  // epoch.
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

class ModifiedTimesTest : public ::testing::Test {
 protected:
  // An empty injector is installed after each test so a hook from one test cannot reach the next.
  void TearDown() override { set_fault_injector({}); }
  TempRoot root_;
  // A second tree, so that a link from root_ can point outside it.
  TempRoot outside_;
};

TEST_F(ModifiedTimesTest, AgreesWithStatAtAnyDepthAndThroughLinks) {
  root_.write("top.md", "t");
  root_.write("a/one.md", "1");
  root_.write("a/two.md", "2");
  root_.write("a/b/c/deep.md", "d");
  outside_.write("far.md", "f");
  // "alias/one.md" must resolve, through this directory link, to the same file as "a/one.md".
  fs::create_directory_symlink(root_.path() / "a", root_.path() / "alias");
  // times("a/link.md") follows this link out of root_ and yields far.md's time, 1'234'567'890.
  fs::create_symlink(outside_.path() / "far.md", root_.path() / "a" / "link.md");
  set_time(root_.path() / "a/one.md", 1'000'000'000);
  set_time(root_.path() / "a/b/c/deep.md", 1'500'000'000);
  set_time(outside_.path() / "far.md", 1'234'567'890);
  // Before the epoch: the seconds round down, as stat gives them.
  set_time(root_.path() / "top.md", -5);

  ModifiedTimes times(root_.path());
  // "a/one.md" is asked twice, so a repeated lookup is checked as well.
  for (const char* relative : {"top.md", "a/one.md", "a/two.md", "a/b/c/deep.md", "alias/one.md",
                               "a/link.md", "a/one.md"}) {
    // Making sure the reference exists first keeps a nullopt on both sides from passing as
    // agreement.
    ASSERT_TRUE(stat_time(root_.path() / relative)) << relative;
    EXPECT_EQ(times(relative), stat_time(root_.path() / relative)) << relative;
  }
  EXPECT_EQ(times("a/link.md"), 1'234'567'890);
  EXPECT_EQ(times("top.md"), -5);
}

TEST_F(ModifiedTimesTest, WhatCannotBeExaminedHasNoTime) {
  root_.write("a/one.md", "1");
  ModifiedTimes times(root_.path());
  EXPECT_EQ(times("a/missing.md"), std::nullopt);
  EXPECT_EQ(times("missing/one.md"), std::nullopt);
  // Ten bytes: "a/one.md", a NUL, then "x". It must give no time rather than the time of the part
  // before the NUL.
  EXPECT_EQ(times(std::string("a/one.md\0x", 10)), std::nullopt);
  EXPECT_TRUE(times("a/one.md"));
  // A file gone after its directory was opened.
  fs::remove(root_.path() / "a/one.md");
  EXPECT_EQ(times("a/one.md"), std::nullopt);
}

TEST_F(ModifiedTimesTest, ConsultsTheFaultInjectorWithTheFilePath) {
  root_.write("a/one.md", "1");
  root_.write("top.md", "t");
  fs::path refused;
  set_fault_injector([&](FsOp op, const fs::path& path) {
    // Returning 0 lets every other operation proceed; only a Stat of one.md fails, with EIO.
    if (op != FsOp::Stat || path.filename() != "one.md") return 0;
    refused = path;
    return EIO;
  });
  ModifiedTimes times(root_.path());
  EXPECT_EQ(times("a/one.md"), std::nullopt);
  // The injector receives the full joined path, not the name relative to a held directory.
  EXPECT_EQ(refused, root_.path() / "a" / "one.md");
  EXPECT_TRUE(times("top.md"));
}

// A root that cannot be opened leaves each stat to the joined path.
TEST(ModifiedTimes, WorksWithoutTheRootsDescriptor) {
  // This root does not exist, so no descriptor can be held for it.
  ModifiedTimes times("/nonexistent-lorewood-root");
  EXPECT_EQ(times("a.md"), std::nullopt);
  TempRoot root;
  root.write("a/b.md", "x");
  const fs::path file = root.path() / "a" / "b.md";
  ModifiedTimes absolute("/");
  // With "/" as root, the file's path minus its leading slash is the relative name to look up.
  EXPECT_EQ(absolute(file.relative_path().native()), stat_time(file));
}

}  // namespace
}  // namespace lorewood::platform
