// An entry's summary, whether a view of its body or a text of its own, is
// exactly the summary of the body.
#include <gtest/gtest.h>

#include <string>

#include "index/graph_index.h"
#include "query/summary.h"

namespace lorewood {
namespace {

class EntrySummary : public ::testing::TestWithParam<std::string> {};

TEST_P(EntrySummary, EqualsTheSummaryOfTheBody) {
  const std::string& body = GetParam();
  NodeMetadata metadata;
  metadata.id = "a";
  metadata.node_type = "note";
  NodeIndexEntry entry = make_index_entry(metadata, "a.md", body);
  EXPECT_EQ(entry.summary(), summarize_text(body));
  // A copy reads its own body.
  NodeIndexEntry copy = entry;
  copy.body = std::make_shared<const std::string>(*entry.body);
  EXPECT_EQ(copy.summary(), summarize_text(body));
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, EntrySummary,
    ::testing::Values("", "\n\n  \n", "one line", "\n\n   indented first\nsecond\nthird\nfourth",
                      "a\n\nb\nc",        // a blank line inside: not a run of the body
                      "a\r\nb\r\nc\r\n",  // carriage returns are dropped
                      "x\ny\n   \nz",     // the summary repeats earlier text
                      std::string(300, 'w') + "\nmore",
                      std::string(150, 'e') + "\xC3\xA9\xC3\xA9" + std::string(200, 'f'),
                      "b\nb\nb\nb"));

}  // namespace
}  // namespace lorewood
