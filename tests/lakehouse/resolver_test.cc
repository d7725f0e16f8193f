/*
 * Tests for the content resolvers that turn a source URI into resolved content. The file resolver
 * reads text, or describes Parquet files, only inside an allowlist of canonical directories built
 * from remote source URIs. The HTTP resolver records public URIs without fetching them, the S3
 * stub parses only bucket and key, and the registry picks a resolver by exact scheme. The file
 * fixture writes a fresh temporary tree for each test, and each test asks resolver() for its
 * resolver after making any symbolic links. Failures are checked against the shared message shape
 * "content resolve failed for <uri>: <reason>".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lakehouse/resolver/file_resolver.h"
#include "lakehouse/resolver/http_resolver.h"
#include "lakehouse/resolver/resolver_registry.h"
#include "lakehouse/resolver/s3_stub_resolver.h"
#include "support/temp_root.h"

namespace lorewood {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

std::string file_uri(const fs::path& path) { return "file://" + path.string(); }

// A temporary folder holding an allowed directory `lake`, a sibling `lakehouse`
// and an `outside` directory, each with files.
class FileResolverTest : public ::testing::Test {
 protected:
  // The sibling lakehouse and the outside tree exist only to be refused. lake_ holds the canonical
  // path so comparisons with allowlist entries, which are stored canonical, match even if the
  // temporary root is reached through a link.
  void SetUp() override {
    temp_.write("lake/a.csv", "id,name\n1,x\n");
    temp_.write("lakehouse/b.csv", "secret\n");
    temp_.write("outside/secret.txt", "do not read\n");
    lake_ = fs::canonical(temp_.path() / "lake");
  }

  // Allows only the lake directory, given as a file URI with a trailing slash; a new resolver is
  // built on each call from the same single-entry allowlist.
  FileResolver resolver() const {
    std::vector<std::string> uris{file_uri(temp_.path() / "lake") + "/"};
    return FileResolver(file_allowlist_from_remotes(uris));
  }

  // Checks both the error kind and the whole message, which is the URI as passed followed by the
  // resolver's reason. ASSERT_FALSE returns only from this helper, so a caller looping over cases
  // keeps going after one fails.
  void expect_failure(const Result<ResolvedContent>& result, const std::string& uri,
                      const std::string& text) {
    ASSERT_FALSE(result) << uri;
    EXPECT_EQ(result.error().kind(), ErrorKind::ContentResolve);
    EXPECT_EQ(result.error().message(), "content resolve failed for " + uri + ": " + text);
  }

  TempRoot temp_;
  fs::path lake_;
};

TEST_F(FileResolverTest, AllowlistKeepsExistingFileDirectoriesInCanonicalForm) {
  fs::create_directory_symlink(temp_.path() / "lake", temp_.path() / "alias");
  std::vector<std::string> uris{
      file_uri(temp_.path() / "alias"),
      file_uri(temp_.path() / "missing"),
      "s3://bucket/prefix",
      "FILE://" + (temp_.path() / "lake").string(),
      file_uri(temp_.path() / "lake/../outside"),
  };
  // Only two entries survive. The alias link resolves to the canonical lake, and lake/../outside
  // resolves to the canonical outside. The missing directory, the s3 URI and the upper-case FILE
  // scheme are all dropped, so the list holds existing directories by real path only.
  EXPECT_EQ(file_allowlist_from_remotes(uris),
            (FileAllowlist{lake_, fs::canonical(temp_.path() / "outside")}));
}

TEST_F(FileResolverTest, ReadsAllowedTextFiles) {
  std::string uri = file_uri(temp_.path() / "lake/a.csv");
  // A csv file inside the allowed directory comes back as text content tagged with the URI exactly
  // as it was passed, not with a canonical form.
  auto content = resolver().fetch(uri, "csv");
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, ResolvedContent::text(uri, "id,name\n1,x\n"));

  // A path text without the scheme prefix is read the same way.
  auto bare = resolver().fetch((temp_.path() / "lake/a.csv").string(), "unknown");
  ASSERT_TRUE(bare) << bare.error().message();
  // Even with an "unknown" hint, a plain text file is returned as text.
  EXPECT_EQ(bare->kind(), ContentKind::Text);
}

TEST_F(FileResolverTest, RefusesEveryWayOutOfTheAllowlist) {
  // Three routes lead out of lake: a file link to the secret, a directory link to outside, and a
  // .. climb. Each one is reported with the same resolved secret path, so the allowlist check runs
  // after links and dots are resolved, not on the requested text.
  fs::create_symlink(temp_.path() / "outside/secret.txt", temp_.path() / "lake/link.txt");
  fs::create_directory_symlink(temp_.path() / "outside", temp_.path() / "lake/dir");
  fs::path secret = fs::canonical(temp_.path() / "outside/secret.txt");
  for (const std::string& uri :
       {file_uri(temp_.path() / "lake/link.txt"), file_uri(temp_.path() / "lake/dir/secret.txt"),
        file_uri(temp_.path() / "lake/../outside/secret.txt")}) {
    expect_failure(resolver().fetch(uri, "unknown"), uri,
                   "path " + secret.string() + " is outside configured file allowlist");
  }
  // A directory whose name merely starts with the allowed one is another directory.
  std::string sibling = file_uri(temp_.path() / "lakehouse/b.csv");
  expect_failure(resolver().fetch(sibling, "csv"), sibling,
                 "path " + fs::canonical(temp_.path() / "lakehouse/b.csv").string() +
                     " is outside configured file allowlist");
}

TEST_F(FileResolverTest, MissingFilesAndMissingAllowlist) {
  fs::path missing = temp_.path() / "lake/none.csv";
  // A missing file under an allowed directory fails as a read error carrying the OS message, not
  // as an allowlist refusal.
  expect_failure(
      resolver().fetch(file_uri(missing), "csv"), file_uri(missing),
      "failed to read file " + missing.string() + ": No such file or directory (os error 2)");

  // The only configured directory does not exist, so the resulting allowlist is empty.
  FileResolver unconfigured(
      file_allowlist_from_remotes(std::vector<std::string>{file_uri(temp_.path() / "not-there")}));
  EXPECT_TRUE(unconfigured.allowlist().empty());
  // With an empty allowlist, a missing path still fails with the read error before the allowlist
  // is consulted. An existing file is refused because no allowlist is configured.
  expect_failure(
      unconfigured.fetch(file_uri(missing), "csv"), file_uri(missing),
      "failed to read file " + missing.string() + ": No such file or directory (os error 2)");
  std::string existing = file_uri(temp_.path() / "lake/a.csv");
  expect_failure(unconfigured.fetch(existing, "csv"), existing,
                 "file:// reads require a configured file allowlist");
}

TEST_F(FileResolverTest, InvalidUtf8TextAndDirectoriesFailToRead) {
  // These bytes are not valid UTF-8, and text content is read as UTF-8, so the read fails. Asking
  // for the lake directory itself fails with the OS error for reading a directory.
  temp_.write("lake/bad.txt", "ok \xc3\x28 no");
  std::string bad = file_uri(temp_.path() / "lake/bad.txt");
  expect_failure(resolver().fetch(bad, "unknown"), bad, "read: stream did not contain valid UTF-8");
  std::string dir = file_uri(temp_.path() / "lake");
  expect_failure(resolver().fetch(dir, "unknown"), dir, "read: Is a directory (os error 21)");
}

TEST_F(FileResolverTest, DescribesParquetFilesWithoutReadingThem) {
  // Two four-byte PAR1 markers around 296 filler bytes make a 304-byte file, so the magic matches
  // at both ends. The snippet keeps only the first 256 bytes.
  std::string parquet = "PAR1" + std::string(296, 'x') + "PAR1";
  temp_.write("lake/t.parquet", parquet);
  std::string uri = file_uri(temp_.path() / "lake/t.parquet");
  // The extension wins over a "csv" hint.
  auto content = resolver().fetch(uri, "csv");
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, ResolvedContent::external(
                          ExternalAsset{uri, "parquet", 304, true, parquet.substr(0, 256)}));

  // A three-byte file holding no full magic gives size 3 and a false magic flag. Its snippet shows
  // the invalid last byte replaced, so the snippet is made valid text rather than copied raw.
  temp_.write("lake/short.parquet", "PA\x80");
  std::string short_uri = file_uri(temp_.path() / "lake/short.parquet");
  auto tiny = resolver().fetch(short_uri, "unknown");
  ASSERT_TRUE(tiny) << tiny.error().message();
  EXPECT_EQ(*tiny, ResolvedContent::external(ExternalAsset{short_uri, "parquet", 3, false,
                                                           std::string("PA\xef\xbf\xbd")}));

  // A "parquet" hint takes the Parquet branch whatever the name; wrong magic is reported.
  temp_.write("lake/data.bin", "ORC!rest");
  std::string bin = file_uri(temp_.path() / "lake/data.bin");
  auto hinted = resolver().fetch(bin, "parquet");
  ASSERT_TRUE(hinted) << hinted.error().message();
  // The file is named .bin and holds other magic, so the flag is false, yet it is still described
  // as an asset whose size is its full 8 bytes.
  EXPECT_EQ(hinted->asset()->parquet_magic_valid, false);
  EXPECT_EQ(hinted->asset()->size_bytes, 8u);

  // Reached through an allowed symbolic link, the canonical extension counts.
  fs::create_symlink(temp_.path() / "lake/t.parquet", temp_.path() / "lake/alias.dat");
  // The link's own name ends in .dat and the hint is unknown, so the parquet format can only come
  // from the target's extension.
  auto via_link = resolver().fetch(file_uri(temp_.path() / "lake/alias.dat"), "unknown");
  ASSERT_TRUE(via_link) << via_link.error().message();
  EXPECT_EQ(via_link->asset()->format, "parquet");
}

TEST(HttpResolver, RecordsPublicUrisAndNeverFetches) {
  HttpResolver http;
  // An https URI comes back as an external asset with no size and no magic check. The empty hint
  // becomes an empty format, and the snippet explains that nothing was fetched.
  auto content = http.fetch("https://example.com/data/a.parquet", "");
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, ResolvedContent::external(ExternalAsset{
                          "https://example.com/data/a.parquet", "", std::nullopt, std::nullopt,
                          "HTTP fetch is not enabled in MVP; URI recorded for agent follow-up."}));
  // Whatever hint is given is recorded as the format.
  EXPECT_EQ(http.fetch("http://example.com/x", "unknown")->asset()->format, "unknown");

  // An IPv4-mapped IPv6 loopback host is refused as a lakehouse error instead of being recorded.
  auto loopback = http.fetch("http://[::ffff:127.0.0.1]/", "json");
  ASSERT_FALSE(loopback);
  EXPECT_EQ(loopback.error().kind(), ErrorKind::Lakehouse);
  // A scheme outside the allowed set gets the bare scheme-check message, without the "content
  // resolve failed" prefix.
  auto scheme = http.fetch("gopher://example.com/", "json");
  ASSERT_FALSE(scheme);
  EXPECT_EQ(scheme.error().message(), "content scheme gopher is not allowed");
}

TEST(S3StubResolver, ParsesBucketAndKeyOnly) {
  S3StubResolver s3;
  // With an unknown hint, the format comes from the .parquet key. The magic flag is false and the
  // size is unknown, because the stub produces only metadata.
  auto content = s3.fetch("s3://bucket/dir/a.parquet", "unknown");
  ASSERT_TRUE(content) << content.error().message();
  EXPECT_EQ(*content, ResolvedContent::external(ExternalAsset{
                          "s3://bucket/dir/a.parquet", "parquet", std::nullopt, false,
                          "s3://bucket/dir/a.parquet (stub resolver \u2014 metadata only)"}));
  // An explicit csv hint overrides the key's suffix, and the magic flag is then absent rather than
  // false.
  auto csv = s3.fetch("s3://b/k.parquet", "csv");
  EXPECT_EQ(csv->asset()->format, "csv");
  EXPECT_EQ(csv->asset()->parquet_magic_valid, std::nullopt);

  struct Case {
    const char* uri;
    const char* text;
  };
  // The first two inputs lack a slash after the bucket. The next two have an empty key or an empty
  // bucket. The last two fail scheme parsing: one is upper case, the other is truncated. Each
  // reason is pinned exactly.
  for (const Case& c : std::vector<Case>{{"s3://bucket", "s3 URI must be s3://bucket/key"},
                                         {"s3://", "s3 URI must be s3://bucket/key"},
                                         {"s3://bucket/", "s3 bucket and key must not be empty"},
                                         {"s3:///key", "s3 bucket and key must not be empty"},
                                         {"S3://bucket/key", "invalid s3 URI"},
                                         {"s3:/", "invalid s3 URI"}}) {
    auto result = s3.fetch(c.uri, "unknown");
    ASSERT_FALSE(result) << c.uri;
    EXPECT_EQ(result.error().message(),
              std::string("content resolve failed for ") + c.uri + ": " + c.text);
  }
}

TEST(ResolverRegistry, DispatchesByExactSchemeWithoutFallback) {
  TempRoot temp;
  temp.write("lake/a.txt", "hello");
  std::vector<std::string> uris{file_uri(temp.path() / "lake")};
  ResolverRegistry registry =
      ResolverRegistry::with_file_allowlist(file_allowlist_from_remotes(uris));
  // The registry holds three resolvers, one for each of the file, HTTP and S3 schemes checked
  // below.
  ASSERT_EQ(registry.resolvers().size(), 3u);

  EXPECT_EQ(registry.fetch(file_uri(temp.path() / "lake/a.txt"), "unknown")->kind(),
            ContentKind::Text);
  // The https URI reaches the HTTP resolver, which shows through its fixed snippet constant.
  EXPECT_EQ(registry.fetch("https://example.com/", "unknown")->asset()->snippet,
            std::string(kHttpFetchDisabledSnippet));
  EXPECT_EQ(registry.fetch("s3://b/k", "unknown")->asset()->format, "unknown");
  // Scheme lookup is case-sensitive and has no fallback resolver. Upper-case schemes, ftp and a
  // bare relative path therefore all get the same no-resolver message.
  for (const char* uri :
       {"ftp://example.com/a", "FILE:///etc/passwd", "S3://b/k", "tables/a.csv"}) {
    auto result = registry.fetch(uri, "unknown");
    ASSERT_FALSE(result) << uri;
    EXPECT_EQ(result.error().message(), std::string("content resolve failed for ") + uri +
                                            ": no resolver registered for URI scheme");
  }
}

}  // namespace
}  // namespace lorewood
