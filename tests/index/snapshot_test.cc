#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "index/graph_index.h"
#include "index/snapshot/snapshot_format.h"
#include "index/snapshot/snapshot_store.h"
#include "platform/checksum.h"
#include "platform/fault_injection.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

using testing::TempRoot;

const std::filesystem::path kSnapshotFile = ".lorewood/snapshot/index.bin";

// Long enough for files written before it to have settled stamps.
void wait_until_settled() {
  std::this_thread::sleep_for(std::chrono::nanoseconds(kSettleWindowNs * 2));
}

IndexOptions with_snapshot(IndexOptions options) {
  options.snapshot = true;
  return options;
}

IndexOptions without_snapshot(IndexOptions options) {
  options.snapshot = false;
  return options;
}

// Whether the stamps name the same file state (when each was taken may differ).
bool same_file(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns &&
         a.identity == b.identity;
}

bool same_search(const SearchFields& a, const SearchFields& b) {
  auto same_span = [](const SearchFields::Span& x, const SearchFields::Span& y) {
    return x.end == y.end && x.field == y.field;
  };
  return a.texts == b.texts &&
         std::equal(a.spans.begin(), a.spans.end(), b.spans.begin(), b.spans.end(), same_span) &&
         a.folded_tags == b.folded_tags && a.suppressed == b.suppressed &&
         a.project_span == b.project_span && a.supersedes_span == b.supersedes_span &&
         a.canonical_id_span == b.canonical_id_span && a.valid_from == b.valid_from &&
         a.valid_until == b.valid_until;
}

// `index` holds exactly what a full scan of its root gives.
void expect_same_as_scan(const GraphIndex& index) {
  auto scanned = GraphIndex::open(index.root_path(), without_snapshot(index.options()));
  ASSERT_TRUE(scanned) << scanned.error().message();
  ASSERT_EQ(index.sorted_ids(), scanned->sorted_ids());
  for (const std::string& id : scanned->sorted_ids()) {
    const NodeIndexEntry& a = *index.entry(id);
    const NodeIndexEntry& b = *scanned->entry(id);
    EXPECT_EQ(a.metadata, b.metadata) << id;
    EXPECT_EQ(a.relative_path, b.relative_path) << id;
    EXPECT_EQ(a.summary(), b.summary()) << id;
    EXPECT_EQ(a.wikilinks, b.wikilinks) << id;
    EXPECT_EQ(*a.body, *b.body) << id;
    EXPECT_TRUE(same_search(a.search, b.search)) << id;
    EXPECT_EQ(a.link_targets, b.link_targets) << id;
    EXPECT_EQ(a.folded_path, b.folded_path) << id;
    EXPECT_EQ(a.derived, b.derived) << id;
    EXPECT_TRUE(same_file(a.file, b.file)) << id;
    EXPECT_EQ(index.derived().is_superseded(id), scanned->derived().is_superseded(id)) << id;
    ASSERT_NE(index.id_at_path(a.relative_path), nullptr) << id;
    EXPECT_EQ(*index.id_at_path(a.relative_path), id);
  }
  EXPECT_EQ(index.problems(), scanned->problems());
  EXPECT_EQ(index.attachments(), scanned->attachments());
}

// Notes that exercise every part of an entry: frontmatter values of each
// kind, links of both styles, search fields, and (in vault mode) files
// without frontmatter, a broken file, a duplicate id and attachments.
void write_graph(const TempRoot& root) {
  for (int k = 0; k < 40; ++k) {
    const std::string id = "n" + std::to_string(k);
    root.node(
        "d" + std::to_string(k % 4) + "/" + id + ".md", id,
        "Note " + id + " links [[n" + std::to_string((k + 1) % 40) + "]] and [x](../d0/n0.md).\n",
        "tags: [alpha, Beta]\nproject: p" + std::to_string(k % 3) +
            "\nscore: " + std::to_string(k) + ".5\nbig: 18446744073709551615\n");
  }
  // A summary of several runs: blank lines skipped, a CR dropped.
  root.node("lines.md", "lines", "\n  \nFirst [[n3]]\r\n\nsecond\nthird\nfourth\n");
  root.node("rich.md", "rich", "Rich [[n1|alias]] ![[pic.png]].\n",
            "links: [n2]\nsource: file:///x\nsupersedes: n3\nsuppressed: true\n"
            "valid_from: 2024-01-01\nnested: {a: [1, -2, null, true, 'x'], b: !secret s}\n"
            "nan: .nan\nneg: -0.0\n");
  root.write("pic.png", "png");
}

void write_vault_extras(const TempRoot& root) {
  root.write("plain.md", "No frontmatter, links [[rich]].\n");
  root.write("broken.md", "---\nid: [unclosed\n---\nbody\n");
  root.node("dup.md", "n5", "Claims n5 too.\n");
  root.write(".obsidian/app.json", "{}");
}

class SnapshotOpen : public ::testing::TestWithParam<bool> {
 protected:
  IndexOptions options() const {
    return with_snapshot(GetParam() ? IndexOptions::vault() : IndexOptions{});
  }
};

// A scan writes the snapshot; later opens start from it, read only what
// changed, and give what a scan gives.
TEST_P(SnapshotOpen, MatchesAScanThroughEditsAdditionsAndDeletions) {
  TempRoot root;
  write_graph(root);
  if (GetParam()) write_vault_extras(root);
  wait_until_settled();
  auto first = GraphIndex::open(root.path(), options());
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(std::filesystem::is_regular_file(root.path() / kSnapshotFile));

  // An unchanged file that cannot be read any more: only an open that
  // trusts the snapshot for it succeeds without it.
  platform::set_fault_injector([](platform::FsOp op, const std::filesystem::path& path) {
    return op == platform::FsOp::Read && path.filename() == "n7.md" ? EIO : 0;
  });
  auto from_snapshot = GraphIndex::open(root.path(), options());
  platform::set_fault_injector({});
  ASSERT_TRUE(from_snapshot) << from_snapshot.error().message();
  ASSERT_NE(from_snapshot->entry("n7"), nullptr);
  expect_same_as_scan(*from_snapshot);

  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"edits", [&] { root.node("d1/n1.md", "n1", "Edited, now [[rich]].\n"); }},
      {"new files and folders",
       [&] {
         root.node("new/deep/m.md", "m", "New [[n2]].\n", "supersedes: n2\n");
         root.write("new/doc.pdf", "pdf");
       }},
      {"deletions",
       [&] {
         std::filesystem::remove(root.path() / "d2/n2.md");
         std::filesystem::remove(root.path() / "pic.png");
       }},
      {"id moves to another file",
       [&] {
         std::filesystem::remove(root.path() / "d3/n3.md");
         root.node("d0/n3b.md", "n3", "Moved.\n");
       }},
      {"rename", [&] { std::filesystem::rename(root.path() / "d0/n4.md", root.path() / "n4.md"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    auto reopened = GraphIndex::open(root.path(), options());
    ASSERT_TRUE(reopened) << reopened.error().message();
    expect_same_as_scan(*reopened);
  }
  // An open reads again only what changed since the snapshot was written:
  // once written again, the next open reads nothing.
  wait_until_settled();
  auto current = GraphIndex::open(root.path(), options());
  ASSERT_TRUE(current && current->save_snapshot());
  platform::set_fault_injector([](platform::FsOp op, const std::filesystem::path& path) {
    return op == platform::FsOp::Read && path.parent_path().filename() == "d0" ? EIO : 0;
  });
  auto settled = GraphIndex::open(root.path(), options());
  platform::set_fault_injector({});
  ASSERT_TRUE(settled) << settled.error().message();
  expect_same_as_scan(*settled);
}

INSTANTIATE_TEST_SUITE_P(StrictAndVault, SnapshotOpen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Vault" : "Strict"; });

// A strict open fails on an invalid file even when the snapshot holds the
// file's previous entry, exactly as a scan does.
TEST(SnapshotOpen, StrictOpenFailsLikeAScan) {
  TempRoot root;
  write_graph(root);
  ASSERT_TRUE(GraphIndex::open(root.path(), with_snapshot({})));
  root.write("d1/n1.md", "---\nid: [broken\n---\n");
  auto from_snapshot = GraphIndex::open(root.path(), with_snapshot({}));
  auto scanned = GraphIndex::open(root.path());
  ASSERT_FALSE(from_snapshot);
  ASSERT_FALSE(scanned);
  EXPECT_EQ(from_snapshot.error().message(), scanned.error().message());
}

// The header field positions the tests below change (snapshot_format.h).
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kHeaderLengthAt = 12;

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 0; k < 4; ++k)
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
  return value;
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

// Recomputes the header checksum after a change to the header.
void reseal(std::string& bytes) {
  const std::size_t crc_at = u32_at(bytes, kHeaderLengthAt) - 4;
  put_u32(bytes, crc_at, platform::crc32(std::string_view(bytes).substr(0, crc_at)));
}

class SnapshotDoubt : public ::testing::Test {
 protected:
  void SetUp() override {
    write_graph(root_);
    write_vault_extras(root_);
    ASSERT_TRUE(GraphIndex::open(root_.path(), options_));
    bytes_ = root_.read(kSnapshotFile);
    ASSERT_TRUE(snapshot::decode_snapshot(bytes_, options_));
  }

  // Opening over `bytes` as the snapshot scans and gives the scan's index,
  // then leaves a valid snapshot again.
  void expect_scan_over(const std::string& bytes) {
    root_.write(kSnapshotFile, bytes);
    auto index = GraphIndex::open(root_.path(), options_);
    ASSERT_TRUE(index) << index.error().message();
    expect_same_as_scan(*index);
    EXPECT_TRUE(snapshot::decode_snapshot(root_.read(kSnapshotFile), options_));
  }

  TempRoot root_;
  IndexOptions options_ = with_snapshot(IndexOptions::vault());
  std::string bytes_;
};

// Every prefix of the file is refused, whichever field or item it ends in,
// and so is every single flipped byte.
TEST_F(SnapshotDoubt, EveryTruncationAndFlippedByteIsRefused) {
  for (std::size_t size = 0; size < bytes_.size(); ++size)
    ASSERT_FALSE(snapshot::decode_snapshot(bytes_.substr(0, size), options_)) << size;
  for (std::size_t at = 0; at < bytes_.size(); ++at) {
    std::string flipped = bytes_;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
    ASSERT_FALSE(snapshot::decode_snapshot(flipped, options_)) << at;
  }
  ASSERT_FALSE(snapshot::decode_snapshot(bytes_ + "x", options_));
}

TEST_F(SnapshotDoubt, AnOpenOverABadSnapshotScans) {
  std::string other_version = bytes_;
  put_u32(other_version, kVersionAt, snapshot::kFormatVersion + 1);
  reseal(other_version);
  std::string other_library = bytes_;
  const std::size_t library_at = kHeaderLengthAt + 5;  // after the version text's length byte
  other_library[library_at] = static_cast<char>(other_library[library_at] + 1);
  reseal(other_library);
  std::string flipped_body = bytes_;
  flipped_body[bytes_.size() / 2] ^= 1;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"bad magic", "LWSNAPSX" + bytes_.substr(8)},
      {"other format version", other_version},
      {"other library version", other_library},
      {"cut in the header", bytes_.substr(0, 40)},
      {"cut in the payload", bytes_.substr(0, bytes_.size() - 100)},
      {"flipped byte", flipped_body},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    expect_scan_over(bytes);
  }
}

// Snapshots whose checksums hold but whose entries cannot be an index: an id
// or a path twice, a path no walk gives. Each is refused and the open scans.
TEST_F(SnapshotDoubt, EntriesThatCannotBeAnIndexAreRefused) {
  auto index = GraphIndex::open(root_.path(), options_);
  ASSERT_TRUE(index);
  const NodeIndexEntry& n1 = *index->entry("n1");
  NodeIndexEntry same_id = n1;
  same_id.relative_path = "elsewhere.md";
  NodeIndexEntry same_path = *index->entry("n2");
  same_path.relative_path = n1.relative_path;
  NodeIndexEntry odd_path = *index->entry("n2");
  odd_path.relative_path = "d2/./n2.md";
  const std::vector<std::pair<std::string, std::vector<const NodeIndexEntry*>>> cases = {
      {"id twice", {&n1, &same_id}},
      {"path twice", {&n1, &same_path}},
      {"path no walk gives", {&n1, &odd_path}},
  };
  for (const auto& [name, entries] : cases) {
    SCOPED_TRACE(name);
    const std::string bytes = snapshot::encode_snapshot({.entries = entries}, options_);
    if (name == "path no walk gives") EXPECT_FALSE(snapshot::decode_snapshot(bytes, options_));
    expect_scan_over(bytes);
  }
}

TEST_F(SnapshotDoubt, OtherOptionsScan) {
  IndexOptions other = options_;
  other.exclude = {"d1"};
  EXPECT_FALSE(snapshot::decode_snapshot(bytes_, other));
  auto index = GraphIndex::open(root_.path(), other);
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_EQ(index->entry("n1"), nullptr);
  expect_same_as_scan(*index);
}

// A root where nothing can be written opens as without a snapshot.
TEST(SnapshotWrite, AReadOnlyRootOpens) {
  TempRoot root;
  write_graph(root);
  platform::set_fault_injector([](platform::FsOp op, const std::filesystem::path&) {
    return op == platform::FsOp::CreateDir || op == platform::FsOp::Write ? EROFS : 0;
  });
  auto index = GraphIndex::open(root.path(), with_snapshot({}));
  const bool saved = index && index->save_snapshot().has_value();
  platform::set_fault_injector({});
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_FALSE(saved);
  EXPECT_FALSE(std::filesystem::exists(root.path() / ".lorewood"));
  expect_same_as_scan(*index);
}

TEST(SnapshotWrite, StrictOpenWritesNothingWithoutTheOption) {
  TempRoot root;
  write_graph(root);
  ASSERT_TRUE(GraphIndex::open(root.path()));
  EXPECT_FALSE(std::filesystem::exists(root.path() / ".lorewood"));
}

// A write that a crash interrupted leaves a temporary file as large as the
// snapshot: the next write removes it, and only it.
TEST(SnapshotWrite, AWriteRemovesTheLeftoverOfAnInterruptedOne) {
  TempRoot root;
  write_graph(root);
  auto index = GraphIndex::open(root.path(), with_snapshot({}));
  ASSERT_TRUE(index);
  const std::filesystem::path dir = root.path() / ".lorewood/snapshot";
  const auto make = [&](const std::string& name, std::filesystem::perms perms, bool old) {
    root.write(std::filesystem::path(".lorewood/snapshot") / name, "partial");
    std::filesystem::permissions(dir / name, perms);
    if (old)
      std::filesystem::last_write_time(
          dir / name, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  };
  const auto owner_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  make(".tmpAbC123", owner_only, true);                                       // abandoned
  make(".tmpDeF456", owner_only, false);                                      // may be live
  make(".tmpGhI789", owner_only | std::filesystem::perms::group_read, true);  // not ours
  make("notes.tmp", owner_only, true);                                        // another name
  ASSERT_TRUE(index->save_snapshot());
  EXPECT_FALSE(std::filesystem::exists(dir / ".tmpAbC123"));
  for (const char* kept : {".tmpDeF456", ".tmpGhI789", "notes.tmp"})
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
}

// Links planted where the snapshot lives are neither read nor written through.
TEST(SnapshotWrite, LinksAreNeverFollowed) {
  TempRoot root;
  TempRoot outside;
  write_graph(root);
  wait_until_settled();
  ASSERT_TRUE(GraphIndex::open(root.path(), with_snapshot({})));
  const std::string valid = root.read(kSnapshotFile);
  auto unreadable_n7 = [](platform::FsOp op, const std::filesystem::path& path) {
    return op == platform::FsOp::Read && path.filename() == "n7.md" ? EIO : 0;
  };

  // A valid snapshot behind a linked folder: not read (the open scans and
  // meets the unreadable file), not written.
  std::filesystem::remove_all(root.path() / ".lorewood/snapshot");
  outside.write("index.bin", valid);
  std::filesystem::create_directory_symlink(outside.path(), root.path() / ".lorewood/snapshot");
  platform::set_fault_injector(unreadable_n7);
  EXPECT_FALSE(GraphIndex::open(root.path(), with_snapshot({})));
  platform::set_fault_injector({});
  auto linked_dir = GraphIndex::open(root.path(), with_snapshot({}));
  ASSERT_TRUE(linked_dir) << linked_dir.error().message();
  EXPECT_FALSE(linked_dir->save_snapshot());
  EXPECT_TRUE(std::filesystem::is_symlink(root.path() / ".lorewood/snapshot"));
  EXPECT_EQ(outside.read("index.bin"), valid);

  // A linked file: not read, and replaced rather than written through.
  std::filesystem::remove(root.path() / ".lorewood/snapshot");
  std::filesystem::create_directory(root.path() / ".lorewood/snapshot");
  std::filesystem::create_symlink(outside.path() / "index.bin", root.path() / kSnapshotFile);
  platform::set_fault_injector(unreadable_n7);
  EXPECT_FALSE(GraphIndex::open(root.path(), with_snapshot({})));
  platform::set_fault_injector({});
  auto linked_file = GraphIndex::open(root.path(), with_snapshot({}));
  ASSERT_TRUE(linked_file) << linked_file.error().message();
  EXPECT_EQ(outside.read("index.bin"), valid);
  EXPECT_FALSE(std::filesystem::is_symlink(root.path() / kSnapshotFile));
}

}  // namespace
}  // namespace lorewood
