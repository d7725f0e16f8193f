// The cursor over a walked tree: it reaches any directory with a bounded
// number of descriptors, and refuses one that was replaced meanwhile.
#include "platform/directory_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/checksum.h"
#include "support/temp_root.h"

namespace lorewood::platform {
namespace {

namespace fs = std::filesystem;
using lorewood::testing::TempRoot;

// A chain of `depth` directories d/d/d/... with a file in each, recorded as
// a walk would record it.
std::vector<TreeDirectory> make_chain(const Directory& root, int depth) {
  std::vector<TreeDirectory> dirs = {{0, "", root.info()->identity, ""}};
  auto current = root.duplicate();
  for (int k = 1; k <= depth; ++k) {
    EXPECT_TRUE(current->make_directory("d"));
    current = current->open_subdirectory("d");
    EXPECT_TRUE(current->write_file_synced("f", std::to_string(k), 0600));
    dirs.push_back({static_cast<std::uint32_t>(k - 1), "d", current->info()->identity,
                    dirs.back().relative + (k > 1 ? "/d" : "d")});
  }
  return dirs;
}

std::string read_at(DirectoryCursor& cursor, std::uint32_t index) {
  auto dir = cursor.at(index);
  if (!dir) return dir.error().description;
  auto text = (*dir)->read_file("f", 16, Links::Refuse);
  return text ? *text : text.error().description;
}

TEST(DirectoryCursor, MovesAnywhereInADeepTree) {
  TempRoot root;
  auto dir = Directory::open(root.path());
  ASSERT_TRUE(dir);
  const int depth = 3 * static_cast<int>(DirectoryCursor::kMaxOpen);
  const std::vector<TreeDirectory> dirs = make_chain(*dir, depth);
  DirectoryCursor cursor(*dir, dirs);
  for (int k : {depth, 1, depth, depth - 1, 2, 40, 41, 7})
    EXPECT_EQ(read_at(cursor, k), std::to_string(k));
}

TEST(DirectoryCursor, RefusesADirectoryReplacedSinceTheWalk) {
  TempRoot root;
  auto dir = Directory::open(root.path());
  ASSERT_TRUE(dir);
  const std::vector<TreeDirectory> dirs = make_chain(*dir, 3);
  fs::rename(root.path() / "d/d", root.path() / "moved");
  fs::create_directories(root.path() / "d/d/d");
  DirectoryCursor cursor(*dir, dirs);
  EXPECT_EQ(read_at(cursor, 1), "1");
  EXPECT_EQ(read_at(cursor, 3), IoError::from_errno(ESTALE).description);
}

TEST(Checksum, IsTheCrc32OfZlib) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

}  // namespace
}  // namespace lorewood::platform
