/*
 * Exercises LakehouseReader end to end on a temporary graph: local mode, nodes without a source,
 * relative sources fetched through the content cache, external assets, refusals and the file
 * allowlist. Each test builds a config with load(), makes a reader with from_config (with a
 * hand-set clock where needed), and calls read_node against the GraphIndex opened in SetUp. The
 * reader's cache() is then inspected to show what was stored and what was not.
 */
#include "lakehouse/lakehouse_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_root.h"

namespace lorewood {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempRoot;

// A graph under graph/, a remote source directory lake/ and lorewood.toml
// beside them, all in one temporary folder.
class LakehouseReaderTest : public ::testing::Test {
 protected:
  // Writes the remote files and a file outside lake/, then the nodes, and opens the index over
  // graph/ only once every node exists.
  void SetUp() override {
    temp_.write("lake/tables/a.csv", "id,name\n1,first\n");
    temp_.write("lake/t.parquet", "PAR1" + std::string(10, 'p'));
    temp_.write("outside/secret.csv", "secret\n");
    node("plain", "Plain body.\n");
    // A source made only of spaces, which is expected to count as no source.
    node("blank", "Blank source body.\n", "source: \"   \"\n");
    // The padding around this relative path is trimmed before the path is joined to the remote
    // source URI.
    node("table", "Table body.\n", "source: \" tables/a.csv \"\n");
    node("parquet", "", "source: " + file_uri("lake/t.parquet") + "\n");
    node("ftp", "", "source: ftp://example.com/a.csv\n");
    node("loopback", "", "source: https://127.0.0.1/a.csv\n");
    // Climbs out of lake/ with .., so the allowlist has to catch it.
    node("escape", "", "source: tables/../../outside/secret.csv\n");
    node("upper", "", "source: FILE://" + (temp_.path() / "lake/tables/a.csv").string() + "\n");
    node("bucket", "", "source: s3://bucket/exports/a.csv\n");
    auto index = GraphIndex::open(temp_.path() / "graph");
    ASSERT_TRUE(index) << index.error().message();
    index_ = std::make_unique<GraphIndex>(std::move(*index));
  }

  std::string file_uri(const fs::path& relative) const {
    return "file://" + (temp_.path() / relative).string();
  }

  void node(const std::string& id, const std::string& body, const std::string& more = "") {
    temp_.node("graph/" + id + ".md", id, body, more);
  }

  ResolvedConfig load(const std::string& mode, const std::string& cache = "") {
    // One remote source, <temp>/lake/ as a file URI with format csv; relative sources resolve
    // under it, so tables/a.csv becomes <lake>/tables/a.csv. Any cache section is appended after
    // it.
    std::string text = "[storage]\nmode = \"" + mode +
                       "\"\nroot_path = \"graph\"\n"
                       "[[lakehouse.remote_sources]]\nuri = \"" +
                       file_uri("lake") +
                       "/\"\n"
                       "format = \"csv\"\n" +
                       cache;
    auto config = LorewoodConfig::load(temp_.write("lorewood.toml", text));
    EXPECT_TRUE(config) << config.error().message();
    return *config;
  }

  TempRoot temp_;
  std::unique_ptr<GraphIndex> index_;
};

TEST_F(LakehouseReaderTest, LocalModeAlwaysGivesTheBody) {
  LakehouseReader reader = LakehouseReader::from_config(load("local"));
  EXPECT_EQ(reader.storage_mode(), StorageMode::Local);
  for (const char* id : {"plain", "table", "ftp", "loopback"}) {
    auto item = reader.read_node(*index_, id);
    ASSERT_TRUE(item) << item.error().message();
    EXPECT_EQ(item->node.metadata.id, id);
    // Even the ftp and loopback sources are not resolved in local mode, so nothing is refused and
    // nothing is cached.
    EXPECT_EQ(item->content, ResolvedContent::local(item->node.body));
  }
  EXPECT_EQ(reader.cache().size(), 0u);
}

TEST_F(LakehouseReaderTest, NodesWithoutASourceAreLocalInLakehouseMode) {
  LakehouseReader reader = LakehouseReader::from_config(load("lakehouse"));
  EXPECT_EQ(reader.read_node(*index_, "plain")->content, ResolvedContent::local("Plain body.\n"));
  EXPECT_EQ(reader.read_node(*index_, "blank")->content,
            ResolvedContent::local("Blank source body.\n"));
  EXPECT_EQ(reader.cache().size(), 0u);
  EXPECT_EQ(reader.cache().bytes(), 0u);
}

TEST_F(LakehouseReaderTest, RelativeSourcesAreFetchedOnceWithinTheLifetime) {
  auto now = std::make_shared<ContentCache::Clock::time_point>();
  LakehouseReader reader = LakehouseReader::from_config(
      load("lakehouse", "[lakehouse.cache]\nttl_secs = 60\n"), [now] { return *now; });
  std::string uri = file_uri("lake/tables/a.csv");
  auto first = reader.read_node(*index_, "table");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->node.body, "Table body.\n");
  EXPECT_EQ(first->content, ResolvedContent::text(uri, "id,name\n1,first\n"));
  EXPECT_EQ(reader.cache().size(), 1u);
  // 16 is the body length: two lines of 8 bytes each.
  EXPECT_EQ(reader.cache().bytes(), 16u);

  temp_.write("lake/tables/a.csv", "id,name\n2,second\n");
  *now += 60s;
  // Exactly 60 s on, the cached first version is still served even though the file has changed.
  EXPECT_EQ(*reader.read_node(*index_, "table")->content.body(), "id,name\n1,first\n");
  EXPECT_EQ(reader.cache().size(), 1u);

  *now += 1s;
  EXPECT_EQ(*reader.read_node(*index_, "table")->content.body(), "id,name\n2,second\n");
  EXPECT_EQ(reader.cache().size(), 1u);
  // At 61 s the entry is read again and replaced, so the count stays 1 and the bytes become 17.
  EXPECT_EQ(reader.cache().bytes(), 17u);
}

TEST_F(LakehouseReaderTest, ExternalAssetsAreDescribedAndRendered) {
  LakehouseReader reader = LakehouseReader::from_config(load("lakehouse"));
  auto parquet = reader.read_node(*index_, "parquet");
  ASSERT_TRUE(parquet) << parquet.error().message();
  std::string uri = file_uri("lake/t.parquet");
  // The absolute file URI is resolved directly. Size 14 is 4 magic bytes plus 10, and the whole
  // small file becomes the snippet.
  EXPECT_EQ(
      parquet->content.to_markdown(),
      "## External asset\n\n**URI:** `" + uri +
          "`\n\n**Format:** `parquet`\n\n"
          "**Size:** 14 bytes\n\n**Parquet magic valid:** true\n\n### Snippet\n\nPAR1pppppppppp");

  auto bucket = reader.read_node(*index_, "bucket");
  ASSERT_TRUE(bucket) << bucket.error().message();
  // The s3 stub reports no size and no magic, so those lines are left out.
  EXPECT_EQ(bucket->content.to_markdown(),
            "## External asset\n\n**URI:** `s3://bucket/exports/a.csv`\n\n**Format:** `csv`\n\n"
            "### Snippet\n\ns3://bucket/exports/a.csv (stub resolver \u2014 metadata only)");
  EXPECT_EQ(reader.cache().size(), 2u);
  // The Parquet file's size plus its snippet; 128 for the S3 stub plus its snippet.
  EXPECT_EQ(reader.cache().bytes(),
            (14u + 14u) + (128u + bucket->content.asset()->snippet->size()));
  EXPECT_EQ(bucket->content.asset()->snippet->size(), 59u);
}

TEST_F(LakehouseReaderTest, RefusalsAreReturnedAndNeverCached) {
  LakehouseReader reader = LakehouseReader::from_config(load("lakehouse"));
  struct Case {
    const char* id;
    ErrorKind kind;
    std::string message;
  };
  // The message gives the canonical path of the escaped file, while the URI keeps its .. segments.
  std::string secret = fs::canonical(temp_.path() / "outside/secret.csv").string();
  for (const Case& c : std::vector<Case>{
           {"ftp", ErrorKind::SchemeNotAllowed, "content scheme ftp is not allowed"},
           {"upper", ErrorKind::SchemeNotAllowed, "content scheme FILE is not allowed"},
           {"loopback", ErrorKind::Lakehouse,
            "lakehouse error: HTTP URI host `127.0.0.1` is not allowed (private or loopback "
            "address)"},
           {"escape", ErrorKind::ContentResolve,
            "content resolve failed for " + file_uri("lake") +
                "/tables/../../outside/secret.csv: path " + secret +
                " is outside configured file allowlist"},
           {"absent", ErrorKind::NodeNotFound, "node absent not found"},
       }) {
    for (int attempt = 0; attempt < 2; ++attempt) {  // a refusal is not remembered either way
      auto item = reader.read_node(*index_, c.id);
      ASSERT_FALSE(item) << c.id;
      EXPECT_EQ(item.error().kind(), c.kind) << c.id;
      EXPECT_EQ(item.error().message(), c.message);
    }
  }
  // No refusal, not even the allowlist one, leaves an entry behind.
  EXPECT_EQ(reader.cache().size(), 0u);
  EXPECT_TRUE(reader.read_node(*index_, "table")) << "the reader stays usable";
}

TEST_F(LakehouseReaderTest, AllowlistIsFixedWhenTheReaderIsBuilt) {
  // lake/ is absent while the reader is built, so the reader ends up with no file allowlist at
  // all.
  fs::rename(temp_.path() / "lake", temp_.path() / "lake-later");
  ResolvedConfig config = load("lakehouse");
  LakehouseReader reader = LakehouseReader::from_config(config);
  fs::rename(temp_.path() / "lake-later", temp_.path() / "lake");
  auto item = reader.read_node(*index_, "table");
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().message(), "content resolve failed for " + file_uri("lake/tables/a.csv") +
                                        ": file:// reads require a configured file allowlist");
  // A new reader from the same config succeeds, so the allowlist is taken in from_config and not
  // in LorewoodConfig::load.
  EXPECT_TRUE(LakehouseReader::from_config(config).read_node(*index_, "table"));
}

TEST_F(LakehouseReaderTest, WithoutLakehouseSectionTheReaderHasDefaults) {
  auto config = LorewoodConfig::load(
      temp_.write("local.toml", "[storage]\nmode = \"local\"\nroot_path = \"graph\"\n"));
  ASSERT_TRUE(config) << config.error().message();
  LakehouseReader reader = LakehouseReader::from_config(*config);
  // With no lakehouse section there are no remote sources, and local mode returns the body.
  EXPECT_TRUE(reader.remote_sources().empty());
  EXPECT_EQ(reader.read_node(*index_, "table")->content.kind(), ContentKind::Local);
}

}  // namespace
}  // namespace lorewood
