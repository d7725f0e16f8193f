// Root-relative paths that never leave the root, whatever links they meet.
#include "platform/contained_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_root.h"

namespace lorewood::platform {
namespace {

namespace fs = std::filesystem;
using lorewood::testing::TempRoot;

class ContainedPath : public ::testing::Test {
 protected:
  // Builds a root holding inside/a.md, an alias link to inside that stays within the root, and two
  // links to a separate outside directory: one at the root's top level and one nested below
  // inside.
  void SetUp() override {
    root_.write("inside/a.md", "inside");
    outside_.write("secret.md", "secret");
    fs::create_directory_symlink(root_.path() / "inside", root_.path() / "alias");
    fs::create_directory_symlink(outside_.path(), root_.path() / "out");
    fs::create_directory_symlink(outside_.path(), root_.path() / "inside" / "deeper-out");
  }

  // The expected refusal names the link itself, as the root joined with the link's relative path,
  // not the file that was asked for.
  std::string refusal(const fs::path& component) const {
    return (root_.path() / component).string() +
           " is a symbolic link to a directory outside the graph root";
  }

  TempRoot root_;
  TempRoot outside_;
};

TEST_F(ContainedPath, LinksAreFollowedOnlyInsideTheRoot) {
  auto inside = read_file_under(root_.path(), "alias/a.md", kNodeFileLimit);
  ASSERT_TRUE(inside) << inside.error().description;
  EXPECT_EQ(*inside, "inside");
  ASSERT_TRUE(write_file_under(root_.path(), "alias/b.md", "via alias"));
  EXPECT_EQ(root_.read("inside/b.md"), "via alias");

  // Both a top-level link and a nested link out of the root must be refused for reading, writing
  // and existence checks alike.
  for (const fs::path& relative : {fs::path("out/secret.md"), fs::path("inside/deeper-out/x.md")}) {
    SCOPED_TRACE(relative);
    const fs::path link = relative.parent_path();
    auto read = read_file_under(root_.path(), relative, kNodeFileLimit);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().description, refusal(link));
    EXPECT_TRUE(is_link_out_of_root(read.error()));
    // Writing below the link into a directory that does not exist yet still reports the link, so
    // nothing is created outside.
    auto written = write_file_under(root_.path(), relative.parent_path() / "new/evil.md", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().description, refusal(link));
    auto exists = exists_under(root_.path(), relative);
    ASSERT_FALSE(exists);
    EXPECT_TRUE(is_link_out_of_root(exists.error()));
  }
  EXPECT_EQ(outside_.read("secret.md"), "secret");
  // The outside directory must still hold only secret.md, so no write went through a link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_.path()), fs::directory_iterator()), 1);
}

TEST_F(ContainedPath, RefusesParentComponentsAndNul) {
  // Parent components, an absolute path and an embedded NUL are each refused with EINVAL.
  for (const fs::path& bad : {fs::path("../x.md"), fs::path("a/../../x.md"), fs::path("/x.md"),
                              fs::path(std::string("a\0b.md", 6))}) {
    auto written = write_file_under(root_.path(), bad, "x");
    ASSERT_FALSE(written) << bad;
    EXPECT_EQ(written.error().description, "Invalid argument (os error 22)");
  }
  // The attempt with a/../../x.md must not have left a directory a behind.
  EXPECT_FALSE(fs::exists(root_.path() / "a"));
}

// A path far longer than PATH_MAX is written, read, examined and removed.
TEST_F(ContainedPath, PathsLongerThanPathMaxWork) {
  fs::path relative;
  // 24 components of 250 characters each, plus separators, come to about 6000 bytes, well past
  // 4096.
  for (int depth = 0; depth < 24; ++depth) relative /= std::string(250, 'a' + depth % 26);
  relative /= "deep.md";
  ASSERT_GT(relative.native().size(), 4096u);
  ASSERT_TRUE(write_file_under(root_.path(), relative, "deep"));
  auto text = read_file_under(root_.path(), relative, kNodeFileLimit);
  ASSERT_TRUE(text) << text.error().description;
  EXPECT_EQ(*text, "deep");
  auto info = stat_under(root_.path(), relative, Links::Follow);
  ASSERT_TRUE(info);
  // A size of 4 is the length of "deep".
  EXPECT_EQ(info->size, 4u);
  ASSERT_TRUE(remove_file_under(root_.path(), relative));
  EXPECT_FALSE(*exists_under(root_.path(), relative));
}

}  // namespace
}  // namespace lorewood::platform
