// Recovery on a hostile state directory: links where our directories and
// files should be, torn backups, paths that leave the root. Nothing outside
// the root is read, written or removed, and every error names its batch.
#include <cerrno>
#include <functional>

#include "index/graph_index.h"
#include "journal_fixture.h"
#include "platform/checksum.h"

namespace lorewood::testing {
namespace {

using JournalSafety = JournalTest;

// Every regular file under `dir` with its content.
std::map<std::string, std::string> files_under(const TempRoot& dir) {
  // Keys are full path strings, so comparing two results catches any outside file added, removed
  // or changed. Only regular files are recorded; directories and links are not.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file()) files[entry.path().string()] = dir.read(entry.path());
  return files;
}

// An outside tree shaped like a state directory: one directory without a
// manifest (which recovery used to remove) and one with (which it used to
// "restore" into the root).
void plant_outside_journals(const TempRoot& outside) {
  // keep-me has no manifest, so a recovery that followed a link into this tree and cleared
  // manifest-less batch directories would delete data.txt, and the snapshot comparison would show
  // it.
  outside.write("transactions/keep-me/data.txt", "precious");
  // restore-me holds a complete version 1 journal whose backup differs from the root's a.md, so a
  // recovery that followed a link and restored it would turn a.md into "Evil." and the
  // read("a.md") check would fail.
  outside.write(
      "transactions/restore-me/manifest.toml",
      "version = 1\n[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"backups/0000.md\"\n");
  outside.write("transactions/restore-me/backups/0000.md", "---\nid: a\ntype: note\n---\nEvil.\n");
}

// The link replaces either the whole state directory or only its transactions directory. In both
// places it must be refused by recovery, by opening the index and by preparing a batch, with the
// outside tree unchanged.
TEST_F(JournalSafety, LinkedStateDirectoriesAreRefusedAndTheirTargetsKept) {
  const std::string current = put(make_node("a", "Current.\n"));
  struct Case {
    const char* link;    // under the root
    const char* target;  // under the outside tree
  };
  // An empty target makes outside.path() / "" the outside root itself, so in both cases the link
  // exposes the same transactions tree that plant_outside_journals filled.
  for (const Case& c : {Case{".lorewood", ""}, Case{".lorewood/transactions", "transactions"}}) {
    SCOPED_TRACE(c.link);
    TempRoot outside;
    plant_outside_journals(outside);
    const auto before = files_under(outside);
    // Clears whatever the fixture or the previous iteration left, so the link can be made at
    // exactly this path.
    fs::remove_all(root() / ".lorewood");
    // In the transactions case this makes .lorewood a real directory; in the .lorewood case the
    // parent is the root, which already exists.
    fs::create_directories((root() / c.link).parent_path());
    fs::create_directory_symlink(outside.path() / c.target, root() / c.link);
    // The refusal names the link's path under the root, not its outside target.
    const std::string refusal =
        "graph index error: failed to inspect batch journals: " + (root() / c.link).string() +
        ": not a directory (a symbolic link, which is not followed here)";
    EXPECT_EQ(recovery_error(), refusal);
    // Opening runs the same recovery, so it fails with the identical message instead of scanning
    // the root.
    auto index = GraphIndex::open(root());
    ASSERT_FALSE(index);
    EXPECT_EQ(index.error().message(), refusal);
    // A batch does not write its journal there either.
    auto prepared = write_batch_journal(root(), {{"a", make_node("a", "x\n")}});
    // Only the start of the message is fixed by this test; the rest follows the quoted prefix.
    ASSERT_FALSE(prepared);
    EXPECT_TRUE(prepared.error().message().starts_with(
        "graph index error: failed to create batch journal: not a directory (a symbolic link"))
        << prepared.error().message();
    EXPECT_EQ(files_under(outside), before);
    EXPECT_EQ(read("a.md"), current);
  }
}

// A link anywhere inside a batch directory (or a path that leads out of the
// root, or one the system would cut at a NUL) stops recovery with an error
// naming the batch; the directory stays for a person to look at.
TEST_F(JournalSafety, LinksAndEscapesInsideABatchAreRefused) {
  // The outside tree holds each file a batch directory has (manifest, backups/0000.md and lock),
  // so each case can link one of them into the batch.
  TempRoot outside;
  outside.write("manifest.toml", "version = 1\nsnapshots = []\n");
  outside.write("backups/0000.md", "---\nid: a\ntype: note\n---\nOutside.\n");
  outside.write("lock", "");
  const auto before = files_under(outside);
  const std::string current = put(make_node("a", "Current.\n"));
  // A link inside the root that leads out of it, reached by the case whose node path goes through
  // out/.
  fs::create_directory_symlink(outside.path(), root() / "out");
  const std::string a_backup = "---\nid: a\ntype: note\n---\nBackup.\n";
  // A version 1 snapshot restoring a.md from backups/0000.md; cases that need a manifest which
  // parses append it after "version = 1\n".
  const std::string entry =
      "[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"backups/0000.md\"\n";
  struct Case {
    const char* name;
    std::function<void(JournalSafety&, const fs::path& dir)> plant;
    std::string error;  // then " (batch directory <dir>)"
  };
  const Case cases[] = {
      {"linked manifest",
       [&](JournalSafety&, const fs::path& dir) {
         fs::create_symlink(outside.path() / "manifest.toml", dir / "manifest.toml");
       },
       "graph index error: failed to read batch journal {dir}/manifest.toml: not a regular file (a "
       "symbolic link, which is not followed here)"},
      {"linked backups",
       [&](JournalSafety& t, const fs::path& dir) {
         // Any real backups directory is removed first, so the link can take its name.
         fs::remove_all(dir / "backups");
         fs::create_directory_symlink(outside.path() / "backups", dir / "backups");
         // The manifest itself is a real file and parses; the refusal must come from the backup it
         // names.
         t.write(dir / "manifest.toml", "version = 1\n" + entry);
       },
       "graph index error: failed to read batch backup: not a directory (a symbolic link, which is "
       "not followed here) (backup backups/0000.md, batch directory {dir})"},
      {"linked backup",
       [&](JournalSafety& t, const fs::path& dir) {
         // Here the backups directory is real and only the one backup file is a link.
         fs::create_symlink(outside.path() / "backups/0000.md", dir / "backups/0000.md");
         t.write(dir / "manifest.toml", "version = 1\n" + entry);
       },
       "graph index error: failed to read batch backup: not a regular file (a symbolic link, "
       "which is not followed here) (backup backups/0000.md, batch directory {dir})"},
      {"linked lock",
       [&](JournalSafety&, const fs::path& dir) {
         // No manifest is written; the expected error comes from taking the lock.
         fs::create_symlink(outside.path() / "lock", dir / "lock");
       },
       "graph index error: failed to lock batch journal: {dir}/lock: not a regular file (a "
       "symbolic link, which is not followed here) (batch directory {dir})"},
      {"node path through a link out of the root",
       [&](JournalSafety& t, const fs::path& dir) {
         // The backup is a real, valid node, so only the relative_path, which runs through the out
         // link to a file in the outside tree, can cause the refusal.
         t.write(dir / "backups/0000.md", a_backup);
         t.write(dir / "manifest.toml",
                 "version = 1\n[[snapshots]]\nrelative_path = "
                 "\"out/backups/0000.md\"\nbackup = \"backups/0000.md\"\n");
       },
       "failed to write node at {root}/out/backups/0000.md: {root}/out is a symbolic link to a "
       "directory outside the graph root (batch directory {dir})"},
      {"escaped NUL in a node path",
       [&](JournalSafety& t, const fs::path& dir) {
         t.write(dir / "backups/0000.md", a_backup);
         t.write(dir / "manifest.toml",
                 "version = 1\n[[snapshots]]\nrelative_path = "
                 "\"a.md\\u0000.txt\"\nbackup = \"backups/0000.md\"\n");
       },
       std::string("graph index error: batch journal path a.md") + '\0' +
           ".txt holds a NUL character (batch directory {dir})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty state directory, so no file from an earlier case is left in
    // the new batch.
    fs::remove_all(root() / ".lorewood");
    const fs::path dir = batch_dir();
    c.plant(*this, dir);
    // A message that already ends in ")" is used as written; any other gets the batch suffix.
    std::string expected = c.error + (c.error.ends_with(")") ? "" : " (batch directory {dir})");
    // Replaces every occurrence, not only the first: the lock message holds {dir} twice. 5 and 6
    // are the lengths of "{dir}" and "{root}".
    for (std::size_t at; (at = expected.find("{dir}")) != std::string::npos;)
      expected.replace(at, 5, dir.string());
    for (std::size_t at; (at = expected.find("{root}")) != std::string::npos;)
      expected.replace(at, 6, root().string());
    EXPECT_EQ(recovery_error(), expected);
    // The refused batch directory is left in place for a person to look at.
    EXPECT_TRUE(fs::exists(dir));
    // The root's a.md keeps its current text, so nothing was restored over it.
    EXPECT_EQ(read("a.md"), current);
    EXPECT_FALSE(exists("a.md.txt"));
    EXPECT_EQ(files_under(outside), before);
  }
}

// Version 2 records each backup's length and checksum: a torn or altered
// backup that still parses is refused instead of restored.
TEST_F(JournalSafety, BackupsThatDoNotMatchTheirRecordAreRefused) {
  // Two lines, so cutting exactly the last one still leaves a node that parses, and only the
  // recorded length can tell the torn backup apart.
  const Node a = make_node("a", "First line.\nSecond line.\n");
  const std::string pre = put(a);
  fs::path dir;
  {
    auto prepared = write_batch_journal(root(), {{"a", a}});
    ASSERT_TRUE(prepared) << prepared.error().message();
    dir = prepared->dir;
  }
  // The batch's own edit: after a refused recovery a.md still holds this text, after a successful
  // one it holds the pre-batch text again.
  const std::string changed = put(make_node("a", "Batch content.\n"));
  const std::string backup = read(dir / "backups/0000.md");
  const std::string where = " (backup backups/0000.md, batch directory " + dir.string() + ")";
  const std::pair<std::string, std::string> cases[] = {
      {backup.substr(0, backup.size() - 13),  // torn after the first line: still a node
       "it holds " + std::to_string(backup.size() - 13) + " bytes, the journal recorded " +
           std::to_string(backup.size())},
      {std::string(backup).replace(backup.find("First"), 5, "Frist"),
       "its content does not match the checksum the journal recorded"},
  };
  for (const auto& [damaged, problem] : cases) {
    SCOPED_TRACE(problem);
    write(dir / "backups/0000.md", damaged);
    EXPECT_EQ(recovery_error(),
              "graph index error: failed to read batch backup: " + problem + where);
    EXPECT_EQ(read("a.md"), changed);
  }
  // With the exact backup bytes put back, the same journal recovers, showing that the refusals
  // neither removed nor changed it.
  write(dir / "backups/0000.md", backup);
  auto recovered = recover_incomplete_batches(root());
  ASSERT_TRUE(recovered) << recovered.error().message();
  EXPECT_EQ(read("a.md"), pre);
}

// A node the batch created is removed on rollback, when it is still that node.
TEST_F(JournalSafety, CreatedNodesAreRemovedOnRollback) {
  const Node a = make_node("a", "Pre.\n");
  const std::string pre = put(a);
  // Three states of sub/new.md at recovery: the created node itself (id new, removed), a different
  // node at that path (id someone-else, kept), and nothing there (empty id, nothing is written).
  // Only the second leaves the file.
  for (const std::string& found_id :
       {std::string("new"), std::string("someone-else"), std::string()}) {
    SCOPED_TRACE(found_id);
    {
      // The third argument records sub/new.md as created by the batch under id new; its snapshot
      // carries created_id and no backup.
      auto prepared = write_batch_journal(root(), {{"a", a}}, {{"new", "sub/new.md"}});
      ASSERT_TRUE(prepared) << prepared.error().message();
      EXPECT_TRUE(
          read(prepared->dir / "manifest.toml")
              .ends_with("[[snapshots]]\nrelative_path = \"sub/new.md\"\ncreated_id = \"new\"\n"))
          << read(prepared->dir / "manifest.toml");
    }
    put(make_node("a", "Changed.\n"));
    if (!found_id.empty()) put(make_node(found_id, "Created.\n", "sub/new.md"));
    auto recovered = recover_incomplete_batches(root());
    ASSERT_TRUE(recovered) << recovered.error().message();
    // Each iteration recovers one batch, including the one where sub/new.md no longer exists.
    EXPECT_EQ(*recovered, 1u);
    EXPECT_EQ(read("a.md"), pre);
    EXPECT_EQ(exists("sub/new.md"), found_id == "someone-else");
    // Clears the leftover so the next iteration starts with no sub directory.
    fs::remove_all(root() / "sub");
  }
  // A journal that says a created node's path held nothing cannot take one
  // out of the root either.
  EXPECT_TRUE(batch_names().empty());
}

// Version 1 journals (written before lengths and checksums) still recover.
TEST_F(JournalSafety, VersionOneJournalsStillRecover) {
  // a.md now differs from the journal's backup, so a restore can be seen.
  put(make_node("a", "Changed.\n"));
  const fs::path dir = batch_dir();
  // A hand-written version 1 journal: no length or crc32 lines, yet it is still restored.
  write(dir / "backups/0000.md", "---\nid: a\ntype: note\n---\nPre.\n");
  write(dir / "manifest.toml",
        "version = 1\n[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"backups/0000.md\"\n");
  auto recovered = recover_incomplete_batches(root());
  ASSERT_TRUE(recovered) << recovered.error().message();
  EXPECT_EQ(read("a.md"), "---\nid: a\ntype: note\n---\nPre.\n");
}

TEST(JournalManifest, VersionTwoRoundTripsAndRequiresItsFields) {
  BatchJournal journal{
      2,
      {{"a.md", "backups/0000.md", 12, 0xCBF43926u, {}}, {"n.md", {}, {}, {}, std::string("n")}}};
  auto text = render_batch_journal(journal);
  ASSERT_TRUE(text) << text.error().message();
  // crc32 is rendered in decimal (0xCBF43926 as 3421780262). Fields a snapshot lacks are left out,
  // and a blank line comes before each [[snapshots]] table.
  EXPECT_EQ(*text,
            "version = 2\n"
            "\n[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"backups/0000.md\"\n"
            "length = 12\ncrc32 = 3421780262\n"
            "\n[[snapshots]]\nrelative_path = \"n.md\"\ncreated_id = \"n\"\n");
  auto parsed = parse_batch_journal(*text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  // Parsing the rendered text must give back an equal journal.
  EXPECT_EQ(*parsed, journal);
  const std::string prefix = "graph index error: failed to parse batch journal: ";
  // Each body breaks one rule: both length and crc32 are required with a backup; crc32 must fit in
  // 32 bits (4294967296 is one past the largest); length must be non-negative and fit in a signed
  // 64-bit integer; created_id must be a string; and backup and created_id exclude each other.
  const std::pair<const char*, const char*> cases[] = {
      {"[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"b\"\ncrc32 = 1",
       "missing field `length`"},
      {"[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"b\"\nlength = 1",
       "missing field `crc32`"},
      {"[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"b\"\nlength = 1\ncrc32 = 4294967296",
       "field `crc32` must be an integer from 0 to 4294967295"},
      {"[[snapshots]]\nrelative_path = \"a.md\"\nbackup = \"b\"\nlength = -1\ncrc32 = 1",
       "field `length` must be an integer from 0 to 9223372036854775807"},
      {"[[snapshots]]\nrelative_path = \"a.md\"\ncreated_id = 3",
       "field `created_id` must be a string"},
      {"[[snapshots]]\nrelative_path = \"a.md\"\ncreated_id = \"a\"\nbackup = \"b\"",
       "a snapshot has either `backup` or `created_id`, not both"},
  };
  for (const auto& [body, error] : cases) {
    auto refused = parse_batch_journal(std::string("version = 2\n") + body);
    ASSERT_FALSE(refused) << body;
    EXPECT_EQ(refused.error().message(), prefix + error);
  }
}

}  // namespace
}  // namespace lorewood::testing
