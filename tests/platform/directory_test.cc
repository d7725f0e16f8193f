// Reads, writes and removals relative to an open directory: what each refuses
// and what each leaves behind.
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/fault_injection.h"
#include "support/temp_root.h"

namespace lorewood::platform {
namespace {

namespace fs = std::filesystem;
using lorewood::testing::TempRoot;

// The string overload reports the byte count on success, so a read that succeeds wrongly shows up
// in the comparison instead of passing silently.
std::string error_text(const IoResult<std::string>& result) {
  return result ? "read " + std::to_string(result->size()) + " bytes" : result.error().description;
}

template <typename T>
std::string error_text(const IoResult<T>& result) {
  // Other results give only "done" or the error description.
  return result ? "done" : result.error().description;
}

class DirectoryTest : public ::testing::Test {
 protected:
  // Clears the injector set by set_fault_injector after each test, so faults do not carry into the
  // next test even when an assertion ended a test early.
  void TearDown() override { set_fault_injector({}); }

  Directory open_root() {
    auto dir = Directory::open(root_.path());
    EXPECT_TRUE(dir) << dir.error().description;
    return std::move(*dir);
  }

  TempRoot root_;
  TempRoot outside_;
};

// Whatever the entry is, a whole-file read answers at once: a FIFO, a device,
// a directory and a link refused are clear errors, never a hang or an endless
// read; a link is followed only when asked.
TEST_F(DirectoryTest, ReadsAcceptOnlyRegularFilesAndNeverBlock) {
  root_.write("note.md", "text");
  ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
  // /dev/zero has no end, so a read that accepted it would never stop; the FIFO above would block
  // an open without a writer.
  fs::create_symlink("/dev/zero", root_.path() / "zero");
  fs::create_symlink(root_.path() / "note.md", root_.path() / "link.md");
  fs::create_directory(root_.path() / "dir");
  Directory dir = open_root();
  struct Case {
    const char* name;
    Links links;
    std::string expected;
  };
  // With Links::Refuse, link.md is refused outright, and with Follow its target is read. A
  // directory reports the OS error, while the other non-regular kinds get a descriptive message.
  const Case cases[] = {
      {"note.md", Links::Refuse, "read 4 bytes"},
      {"link.md", Links::Follow, "read 4 bytes"},
      {"link.md", Links::Refuse,
       "not a regular file (a symbolic link, which is not followed here)"},
      {"fifo", Links::Follow, "not a regular file (a FIFO)"},
      {"zero", Links::Follow, "not a regular file (a character device)"},
      {"dir", Links::Follow, "Is a directory (os error 21)"},
      {"missing", Links::Follow, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text(dir.read_file(c.name, kNodeFileLimit, c.links)), c.expected);
  }
  // read_prefix must refuse the FIFO the same way.
  EXPECT_EQ(error_text(dir.read_prefix("fifo", 4, Links::Follow)), "not a regular file (a FIFO)");
}

TEST_F(DirectoryTest, ReadsStopAtTheSizeCap) {
  root_.write("small", "12345");
  {
    std::FILE* big = std::fopen((root_.path() / "big").c_str(), "w");
    // One byte over kNodeFileLimit is the smallest size that must be refused; the error names the
    // limit as 256 MiB.
    ASSERT_EQ(::ftruncate(::fileno(big), kNodeFileLimit + 1), 0);  // sparse: costs no disk
    std::fclose(big);
  }
  Directory dir = open_root();
  // A cap equal to the file size is accepted, and one byte less is refused.
  EXPECT_EQ(error_text(dir.read_file("small", 5, Links::Refuse)), "read 5 bytes");
  EXPECT_EQ(error_text(dir.read_file("small", 4, Links::Refuse)),
            "file is larger than the 4 bytes limit");
  EXPECT_EQ(error_text(dir.read_file("big", kNodeFileLimit, Links::Refuse)),
            "file is larger than the 256 MiB limit");
}

// Reads at offsets give exactly the bytes asked for, reuse the caller's
// buffer, and fail (never come back short) past the end or under a fault.
TEST_F(DirectoryTest, ReadsAtOffsetsAreExactOrFail) {
  root_.write("data", "0123456789");
  Directory dir = open_root();
  FileInfo opened;
  // open_for_reading also fills opened with the file's details, here a size of 10.
  auto fd = dir.open_for_reading("data", Links::Refuse, &opened);
  ASSERT_TRUE(fd);
  EXPECT_EQ(opened.size, 10u);
  // into starts out longer than any result, so the checks show that read_at replaces the buffer
  // contents rather than appending to them or leaving old bytes at the end.
  std::string into = "old content that is longer";
  ASSERT_TRUE(read_at(fd->get(), 3, 4, into, dir.path_of("data")));
  EXPECT_EQ(into, "3456");
  // A zero-length read at exactly the end succeeds and empties the buffer.
  ASSERT_TRUE(read_at(fd->get(), 10, 0, into, dir.path_of("data")));
  EXPECT_EQ(into, "");
  // Offset 8 plus 3 bytes runs past byte 10, so the read fails instead of returning the two bytes
  // that are there.
  EXPECT_EQ(error_text(read_at(fd->get(), 8, 3, into, dir.path_of("data"))),
            "the file ended before the bytes asked for");
  // From here, every Read operation fails with EIO until the injector is cleared.
  set_fault_injector([](FsOp op, const fs::path&) { return op == FsOp::Read ? EIO : 0; });
  EXPECT_FALSE(read_at(fd->get(), 0, 1, into, dir.path_of("data")));
  set_fault_injector({});
  EXPECT_EQ(error_text(dir.open_for_reading("missing", Links::Refuse)),
            "No such file or directory (os error 2)");
  ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(error_text(dir.open_for_reading("fifo", Links::Follow)), "not a regular file (a FIFO)");
}

TEST_F(DirectoryTest, AtomicWriteSetsExactModeAndLeavesNoTemporaryFile) {
  Directory dir = open_root();
  // umask 077 reduces a default mode to 0600, while b.md asks for 0644 and must get it despite the
  // mask.
  const mode_t mask = ::umask(077);
  ASSERT_TRUE(dir.write_file_atomically("a.md", "one"));
  ASSERT_TRUE(dir.write_file_atomically("b.md", "two", 0644));
  ::umask(mask);
  EXPECT_EQ(root_.read("a.md"), "one");
  struct stat info {};
  ASSERT_EQ(::stat((root_.path() / "a.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((root_.path() / "b.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u) << "the umask does not narrow the asked mode";

  // A link in place of the target is replaced, never written through.
  outside_.write("secret", "kept");
  // c.md is a link to a file outside the root; the atomic write must replace the link itself.
  fs::create_symlink(outside_.path() / "secret", root_.path() / "c.md");
  ASSERT_TRUE(dir.write_file_atomically("c.md", "new"));
  EXPECT_EQ(outside_.read("secret"), "kept");
  EXPECT_FALSE(fs::is_symlink(root_.path() / "c.md"));

  // Each step of the atomic write is failed in turn with EIO, and a.md must keep its old content
  // each time.
  for (FsOp failing : {FsOp::Open, FsOp::Write, FsOp::Sync, FsOp::Rename}) {
    set_fault_injector([&](FsOp op, const fs::path&) { return op == failing ? EIO : 0; });
    auto written = dir.write_file_atomically("a.md", "changed");
    set_fault_injector({});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().description, "Input/output error (os error 5)");
    EXPECT_EQ(root_.read("a.md"), "one");
  }
  // Listing afterwards shows only the three targets, so no temporary file is left by any of the
  // failures.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.md", "b.md", "c.md"}));
}

TEST_F(DirectoryTest, InPlaceWritesRefuseLinksAndFifos) {
  outside_.write("target", "kept");
  fs::create_symlink(outside_.path() / "target", root_.path() / "link");
  ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
  Directory dir = open_root();
  // write_file_synced refuses a symbolic link at the name rather than writing to the file it
  // points to.
  auto through_link = dir.write_file_synced("link", "x", 0600);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().description,
            "not a regular file (a symbolic link, which is not followed here)");
  EXPECT_EQ(outside_.read("target"), "kept");
  auto into_fifo = dir.write_file_synced("fifo", "x", 0600);
  ASSERT_FALSE(into_fifo);
  // ENXIO is the POSIX error for a non-blocking, write-only open of a FIFO that has no reader.
  EXPECT_EQ(into_fifo.error().description, "No such device or address (os error 6)");
}

// A tree deeper than PATH_MAX is removed whole; a link inside it is removed
// itself, and what it points to is left alone.
TEST_F(DirectoryTest, RemoveTreeGoesAnyDepthAndNeverThroughLinks) {
  outside_.write("keep/file", "kept");
  // Thirty levels of 200-character names go past PATH_MAX, so the tree is built through a handle
  // to each subdirectory in turn.
  const std::string segment(200, 'd');
  {
    auto dir = Directory::open(root_.path());
    ASSERT_TRUE(dir);
    ASSERT_TRUE(dir->make_directory("top"));
    auto current = dir->open_subdirectory("top");
    for (int depth = 0; current && depth < 30; ++depth) {
      ASSERT_TRUE(current->make_directory(segment));
      ASSERT_TRUE(current->write_file_synced("f", "x", 0600));
      // current moves down one level each pass; if an open fails the loop stops, and
      // ASSERT_TRUE(current) below catches it.
      current = current->open_subdirectory(segment);
    }
    ASSERT_TRUE(current);
    // symlinkat puts a link to outside at the deepest level, relative to that directory's handle.
    ASSERT_EQ(::symlinkat(outside_.path().c_str(), current->fd(), "out"), 0);
  }
  fs::create_symlink(outside_.path() / "keep", root_.path() / "top-link");
  Directory dir = open_root();
  ASSERT_TRUE(dir.remove_tree("top"));
  // remove_tree on a link removes only the link, and on a missing name it still succeeds.
  ASSERT_TRUE(dir.remove_tree("top-link"));
  ASSERT_TRUE(dir.remove_tree("nothing-there"));
  EXPECT_TRUE(fs::is_empty(root_.path()));
  EXPECT_EQ(outside_.read("keep/file"), "kept");
}

// Every kind of operation consults the injector with the entry's path.
TEST_F(DirectoryTest, EveryOperationCanBeMadeToFail) {
  root_.write("a", "x");
  fs::create_directory(root_.path() / "d");
  Directory dir = open_root();
  using Call = std::function<bool(const Directory&)>;
  // Each call is paired with the FsOp it must consult. The injector fails only that kind and
  // records the paths it was given.
  const std::pair<FsOp, Call> cases[] = {
      {FsOp::Open, [](const Directory& d) { return d.open_subdirectory("d").has_value(); }},
      {FsOp::Read,
       [](const Directory& d) { return d.read_file("a", 10, Links::Refuse).has_value(); }},
      {FsOp::Stat, [](const Directory& d) { return d.stat("a", Links::Refuse).has_value(); }},
      {FsOp::List, [](const Directory& d) { return d.list().has_value(); }},
      {FsOp::Write,
       [](const Directory& d) { return d.write_file_synced("w", "x", 0600).has_value(); }},
      {FsOp::Sync, [](const Directory& d) { return d.sync().has_value(); }},
      {FsOp::Rename, [](const Directory& d) { return d.rename("a", "b").has_value(); }},
      {FsOp::Remove, [](const Directory& d) { return d.remove_file("a").has_value(); }},
      {FsOp::CreateDir, [](const Directory& d) { return d.make_directory("e").has_value(); }},
      {FsOp::RemoveDir, [](const Directory& d) { return d.remove_directory("d").has_value(); }},
  };
  for (const auto& [failing, call] : cases) {
    SCOPED_TRACE(static_cast<int>(failing));
    std::vector<fs::path> seen;
    set_fault_injector([&](FsOp op, const fs::path& path) {
      if (op != failing) return 0;
      seen.push_back(path);
      return EIO;
    });
    EXPECT_FALSE(call(dir));
    set_fault_injector({});
    ASSERT_FALSE(seen.empty());
    const fs::path& path = seen.front();
    // The path seen must be the root itself or an entry directly in it, such as root/a or root/d.
    EXPECT_TRUE(path == root_.path() || path.parent_path() == root_.path()) << path;
  }
  // The failed calls leave a and d as they were.
  EXPECT_EQ(root_.read("a"), "x");
  EXPECT_TRUE(fs::is_directory(root_.path() / "d"));
}

TEST_F(DirectoryTest, NamesAreSingleComponents) {
  Directory dir = open_root();
  // The empty name, the dot names, a slash and an embedded NUL are not single names, and each is
  // refused with EINVAL.
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
    auto read = dir.read_file(name, 10, Links::Follow);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().description, "Invalid argument (os error 22)");
  }
}

}  // namespace
}  // namespace lorewood::platform
