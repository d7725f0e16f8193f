/*
 * Tests LorewoodConfig::load end to end. Each case writes TOML into a TempRoot, loads it, and
 * checks either the loaded result (the parsed config, config_path as passed and the resolved
 * root_path) or the error's kind and message. Failures fall into three kinds by stage: ConfigRead
 * when the file cannot be read as UTF-8 text, ConfigParse for TOML and schema-shape problems that
 * carry a position, and ConfigInvalid for rules broken by a well-formed config. Relative config
 * paths in the first test are resolved against a working directory set with in_directory.
 */
#include "config/schema/lorewood_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "support/temp_root.h"

namespace lorewood {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// A minimal valid local-mode config, used where only the joining of its relative root_path onto
// the config file's directory matters.
constexpr const char* kLocalNotes = "[storage]\nmode = \"local\"\nroot_path = \"notes\"\n";

// Runs the body with the process's current directory set to `dir`.
template <typename F>
void in_directory(const fs::path& dir, F body) {
  // Saves the working directory so it can be restored afterwards; an ASSERT failure inside body
  // only returns from the lambda, so the restore still runs.
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(previous);
}

// The root is the config file's parent joined with root_path, and it stays relative when the
// config path was relative: conf/lorewood.toml with notes gives conf/notes, a bare file name gives
// notes, and an absolute root_path replaces the parent.
TEST(LoadConfig, ResolvesRootAgainstTheFilesDirectoryAsWritten) {
  TempRoot temp;
  temp.write("conf/lorewood.toml", kLocalNotes);
  temp.write("lorewood.toml", kLocalNotes);

  in_directory(temp.path(), [] {
    // The path is found relative to temp, yet config_path keeps the spelling as passed.
    auto nested = LorewoodConfig::load("conf/lorewood.toml");
    ASSERT_TRUE(nested) << nested.error().message();
    EXPECT_EQ(nested->config_path, fs::path("conf/lorewood.toml"));
    EXPECT_EQ(nested->root_path, fs::path("conf/notes"));
    EXPECT_EQ(nested->storage_mode(), StorageMode::Local);
    EXPECT_FALSE(fs::exists(nested->root_path));  // the root is never examined

    auto bare = LorewoodConfig::load("lorewood.toml");
    ASSERT_TRUE(bare) << bare.error().message();
    EXPECT_EQ(bare->root_path, fs::path("notes"));

    // No normalisation of "." or "..".
    auto dotted = LorewoodConfig::load("./conf/../lorewood.toml");
    ASSERT_TRUE(dotted) << dotted.error().message();
    // The parent ./conf/.. is used lexically, so the joined root keeps both dot segments.
    EXPECT_EQ(dotted->root_path, fs::path("./conf/../notes"));
  });

  // This load runs back in the original working directory with an absolute config path, and the
  // absolute root_path wins over the parent elsewhere/.
  fs::path absolute =
      temp.write("elsewhere/x.toml", "[storage]\nmode = \"local\"\nroot_path = \"/srv/graph\"\n");
  auto fixed = LorewoodConfig::load(absolute);
  ASSERT_TRUE(fixed) << fixed.error().message();
  EXPECT_EQ(fixed->root_path, fs::path("/srv/graph"));
}

// Unknown keys are accepted without error at the top level, inside storage and lakehouse, on a
// remote source (weight) and in an unknown table; the expected RemoteSource values carry only uri
// and format.
TEST(LoadConfig, ReadsEverySectionAndIgnoresUnknownKeys) {
  TempRoot temp;
  fs::path path = temp.write("lorewood.toml", R"(
top_level_extra = 1
[storage]
mode = "lakehouse"
root_path = "graph"
colour = "green"

[lakehouse]
future_option = true

[[lakehouse.remote_sources]]
uri = "file:///data/lake/"
format = "parquet"
weight = 3

[[lakehouse.remote_sources]]
uri = "s3://bucket/prefix"
format = "csv"

[lakehouse.cache]
ttl_secs = 0
max_bytes = 9223372036854775807

[sync]
role = "follower"
remote_url = "git@example.com:notes.git"

[extra]
anything = [1, 2]
)");
  auto loaded = LorewoodConfig::load(path);
  ASSERT_TRUE(loaded) << loaded.error().message();
  const LorewoodConfig& config = loaded->config;
  EXPECT_EQ(config.storage.mode, StorageMode::Lakehouse);
  EXPECT_EQ(config.storage.root_path, "graph");
  ASSERT_TRUE(config.lakehouse);
  EXPECT_EQ(config.lakehouse->remote_sources,
            (std::vector<RemoteSource>{{"file:///data/lake/", "parquet"},
                                       {"s3://bucket/prefix", "csv"}}));
  ASSERT_TRUE(config.lakehouse->cache);
  EXPECT_EQ(config.lakehouse->cache->ttl_secs, 0u);
  // This is the largest value a TOML integer (signed 64-bit) can hold, so the field must keep it
  // exactly.
  EXPECT_EQ(config.lakehouse->cache->max_bytes, 9223372036854775807u);
  ASSERT_TRUE(config.sync);
  EXPECT_EQ(config.sync->role, SyncRole::Follower);
  EXPECT_EQ(config.sync->remote_url, "git@example.com:notes.git");
  // A config path under the absolute temp root gives an absolute root: temp.path() / graph.
  EXPECT_EQ(loaded->root_path, temp.path() / "graph");

  // The same structure written with inline tables and dotted keys.
  fs::path compact = temp.write("compact.toml", R"(
storage = { mode = "lakehouse", root_path = "graph" }
lakehouse.remote_sources = [
  { uri = "file:///data/lake/", format = "parquet" },
  { uri = "s3://bucket/prefix", format = "csv" },
]
lakehouse.cache.ttl_secs = 0
lakehouse.cache.max_bytes = 9223372036854775807
sync.role = "follower"
sync.remote_url = "git@example.com:notes.git"
)");
  auto same = LorewoodConfig::load(compact);
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->config, config);
}

// An absent [lakehouse.cache] stays empty in the config and cache_or_default supplies 300 and
// 10485760; a partial table defaults only its missing keys, so ttl_secs = 60 keeps max_bytes at
// 10485760.
TEST(LoadConfig, CacheSettingsDefaultIndividually) {
  TempRoot temp;
  // The base already has a valid remote source, so the cache table is the only difference between
  // the two files.
  std::string base =
      "[storage]\nmode = \"lakehouse\"\nroot_path = \"g\"\n"
      "[[lakehouse.remote_sources]]\nuri = \"file:///l\"\nformat = \"csv\"\n";
  auto absent = LorewoodConfig::load(temp.write("a.toml", base));
  ASSERT_TRUE(absent) << absent.error().message();
  EXPECT_FALSE(absent->config.lakehouse->cache);
  EXPECT_EQ(absent->config.lakehouse->cache_or_default(), (LakehouseCacheConfig{300, 10485760}));

  auto ttl_only =
      LorewoodConfig::load(temp.write("b.toml", base + "[lakehouse.cache]\nttl_secs = 60\n"));
  ASSERT_TRUE(ttl_only) << ttl_only.error().message();
  EXPECT_EQ(ttl_only->config.lakehouse->cache_or_default(), (LakehouseCacheConfig{60, 10485760}));
}

// name becomes the gtest case name. description is searched as a substring, so an empty one only
// checks the prefix and position.
struct ParseCase {
  const char* name;
  const char* text;
  const char* description;  // a fragment of the reader's description
};

class ConfigParseErrors : public ::testing::TestWithParam<ParseCase> {};

// Each parse error begins with the fixed prefix and the path as passed, and ends with a 1-based
// position; the regex rejects 0 and anchors "(line N, column M)" at the very end of the message.
TEST_P(ConfigParseErrors, NameTheProblemWithItsPosition) {
  TempRoot temp;
  fs::path path = temp.write("lorewood.toml", GetParam().text);
  auto loaded = LorewoodConfig::load(path);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::ConfigParse);
  std::string message = loaded.error().message();
  std::string prefix = "failed to parse config at " + path.string() + ": ";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
  EXPECT_NE(message.find(GetParam().description), std::string::npos) << message;
  EXPECT_TRUE(
      std::regex_search(message, std::regex(R"(\(line [1-9][0-9]*, column [1-9][0-9]*\)$)")))
      << message;
}

const char* const kStorageHead = "[storage]\nmode = \"local\"\nroot_path = \"n\"\n";

// Covers broken TOML syntax, duplicate keys, missing required keys, case-sensitive enum values,
// wrong value types and out-of-range integers. A location is written as a dotted key with
// zero-based array indices, so remote_sources[1] is the second entry. An empty [lakehouse] is
// rejected here even in local mode. TooLarge exceeds TOML's signed 64-bit range; its description
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigParseErrors,
    ::testing::Values(
        ParseCase{"Syntax", "[storage\nmode = 1\n", ""},
        ParseCase{"DuplicateKey",
                  "[storage]\nmode = \"local\"\nmode = \"local\"\nroot_path = \"n\"\n", "mode"},
        ParseCase{"MissingStorage", "[extra]\nx = 1\n", "missing required key `storage`"},
        ParseCase{"MissingRootPath", "[storage]\nmode = \"local\"\n",
                  "missing required key `root_path` in `storage`"},
        ParseCase{
            "ModeCase", "[storage]\nmode = \"Local\"\nroot_path = \"n\"\n",
            "key `storage.mode` has unknown value \"Local\", expected \"local\" or \"lakehouse\""},
        ParseCase{"RootPathType", "[storage]\nmode = \"local\"\nroot_path = 5\n",
                  "key `storage.root_path` must be a string, found integer"},
        ParseCase{"StorageNotTable", "storage = \"local\"\n",
                  "key `storage` must be a table, found string"},
        ParseCase{"NegativeTtl",
                  "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[[lakehouse.remote_sources]]\n"
                  "uri = \"u\"\nformat = \"f\"\n[lakehouse.cache]\nttl_secs = -1\n",
                  "key `lakehouse.cache.ttl_secs` must be an unsigned integer, found -1"},
        ParseCase{"FloatBudget",
                  "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[[lakehouse.remote_sources]]\n"
                  "uri = \"u\"\nformat = \"f\"\n[lakehouse.cache]\nmax_bytes = 1.5\n",
                  "key `lakehouse.cache.max_bytes` must be an unsigned integer, found float"},
        ParseCase{"TooLarge",
                  "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[lakehouse.cache]\n"
                  "max_bytes = 18446744073709551615\n",
                  ""},
        ParseCase{"LakehouseWithoutSources",
                  "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[lakehouse]\n",
                  "missing required key `remote_sources` in `lakehouse`"},
        ParseCase{"SourceMissingFormat",
                  "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[[lakehouse.remote_sources]]\n"
                  "uri = \"a\"\nformat = \"f\"\n[[lakehouse.remote_sources]]\nuri = \"b\"\n",
                  "missing required key `format` in `lakehouse.remote_sources[1]`"},
        ParseCase{"SourceNotTable",
                  "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[lakehouse]\nremote_sources = "
                  "[\"x\"]\n",
                  "`lakehouse.remote_sources[0]` must be a table, found string"},
        ParseCase{
            "SyncRole",
            "[storage]\nmode = \"local\"\nroot_path = \"n\"\n[sync]\nrole = \"boss\"\n"
            "remote_url = \"u\"\n",
            "key `sync.role` has unknown value \"boss\", expected \"leader\" or \"follower\""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// reason must match the entire message after the prefix, not a fragment of it.
struct InvalidCase {
  const char* name;
  const char* text;
  const char* reason;
};

class ConfigValidation : public ::testing::TestWithParam<InvalidCase> {};

// Validation runs only after a successful parse and reports only its first broken rule, so a case
// may break several rules yet expects one message.
TEST_P(ConfigValidation, ReportsTheFirstBrokenRule) {
  TempRoot temp;
  auto loaded = LorewoodConfig::load(temp.write("lorewood.toml", GetParam().text));
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::ConfigInvalid);
  EXPECT_EQ(loaded.error().message(),
            std::string("config validation failed: ") + GetParam().reason);
}

// The cases fix this order: empty root_path, then a missing lakehouse section in lakehouse mode,
// then empty remote_sources, then sources by index with uri before format within one entry, then
// sync remote_url. A source field or remote_url that is only whitespace (ideographic space, tab,
// newline) counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigValidation,
    ::testing::Values(
        InvalidCase{"EmptyRootBeforeAnythingElse",
                    "[storage]\nmode = \"lakehouse\"\nroot_path = \"\"\n[sync]\nrole = \"leader\"\n"
                    "remote_url = \"\"\n",
                    "[storage].root_path must not be empty"},
        InvalidCase{
            "LakehouseModeNeedsSection",
            "[storage]\nmode = \"lakehouse\"\nroot_path = \"g\"\n[sync]\nrole = \"leader\"\n"
            "remote_url = \" \"\n",
            "[lakehouse] section is required when [storage].mode = \"lakehouse\""},
        InvalidCase{
            "EmptySourcesEvenInLocalMode",
            "[storage]\nmode = \"local\"\nroot_path = \"g\"\n[lakehouse]\nremote_sources = []\n",
            "[lakehouse].remote_sources must contain at least one entry"},
        InvalidCase{"BlankUriAtItsIndex",
                    "[storage]\nmode = \"lakehouse\"\nroot_path = \"g\"\n"
                    "[[lakehouse.remote_sources]]\nuri = \"file:///a\"\nformat = \" \"\n"
                    "[[lakehouse.remote_sources]]\nuri = \"   \"\nformat = \"\"\n",
                    "[lakehouse].remote_sources[0].format must not be empty"},
        InvalidCase{"BlankUriSecondEntry",
                    "[storage]\nmode = \"lakehouse\"\nroot_path = \"g\"\n"
                    "[[lakehouse.remote_sources]]\nuri = \"file:///a\"\nformat = \"csv\"\n"
                    "[[lakehouse.remote_sources]]\nuri = \"   \"\nformat = \"\"\n",
                    "[lakehouse].remote_sources[1].uri must not be empty"},
        InvalidCase{"UnicodeBlankFormat",
                    "[storage]\nmode = \"lakehouse\"\nroot_path = \"g\"\n"
                    "[[lakehouse.remote_sources]]\nuri = \"file:///a\"\nformat = \"\\u3000\\t\"\n",
                    "[lakehouse].remote_sources[0].format must not be empty"},
        InvalidCase{"BlankSyncUrl",
                    "[storage]\nmode = \"local\"\nroot_path = \"g\"\n[sync]\nrole = \"leader\"\n"
                    "remote_url = \"\\n\"\n",
                    "[sync].remote_url must not be empty when [sync] is present"}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// root_path is checked for emptiness without trimming, so two spaces are a valid root and are
// joined unchanged onto the temp directory.
TEST(LoadConfig, SpacesAreAValidRootAndACompleteSyncSectionLoads) {
  TempRoot temp;
  auto loaded = LorewoodConfig::load(
      temp.write("c.toml",
                 "[storage]\nmode = \"local\"\nroot_path = \"  \"\n[sync]\nrole = \"leader\"\n"
                 "remote_url = \"https://example.com/notes.git\"\n"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->root_path, temp.path() / "  ");
  EXPECT_EQ(loaded->config.sync->role, SyncRole::Leader);
}

// Read errors name the path as passed. A missing file reports the system error text, non-UTF-8
// bytes fail before parsing, and a directory is also a read failure.
TEST(LoadConfig, ReadFailuresNameThePathAsPassed) {
  TempRoot temp;
  auto missing = LorewoodConfig::load(temp.path() / "absent.toml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::ConfigRead);
  EXPECT_EQ(missing.error().message(), "failed to read config at " +
                                           (temp.path() / "absent.toml").string() +
                                           ": No such file or directory (os error 2)");

  // The invalid bytes sit inside a TOML comment, so only the encoding check, and not the parser,
  // can reject the file.
  fs::path binary = temp.write("binary.toml", std::string(kLocalNotes) + "# \xff\xfe\n");
  auto invalid = LorewoodConfig::load(binary);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(),
            "failed to read config at " + binary.string() + ": stream did not contain valid UTF-8");

  auto directory = LorewoodConfig::load(temp.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().kind(), ErrorKind::ConfigRead);
}

}  // namespace
}  // namespace lorewood
