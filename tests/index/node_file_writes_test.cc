#include "index/node_file_writes.h"

#include <gtest/gtest.h>

#include <string>

#include "node/vault_parse.h"

namespace lorewood {
namespace {

Node node_from(const std::string& text, const IndexOptions& options) {
  auto parsed = parse_vault_node(text, "n.md", "n.md", LenientRules{true, options.default_type});
  EXPECT_TRUE(parsed) << parsed.error();
  return Node{parsed->metadata, parsed->body, "n.md", parsed->derived};
}

// When the person's frontmatter cannot be edited in place (here: the changed
// value carries an anchor another key uses), the node is written whole in the
// canonical form, losing no value, and the body stays as given.
TEST(LenientFileText, FallsBackToTheCanonicalFormWithoutLosingData) {
  const IndexOptions options = IndexOptions::vault();
  const std::string current = "---\nid: n1\nsuppressed: &s false\nmirror: *s\n---\nbody";
  Node node = node_from(current, options);
  node.metadata.extra["suppressed"] = YamlValue::boolean(true);
  auto text = lenient_file_text(current, node, "/root", options);
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "---\nid: n1\ntype: note\nmirror: false\nsuppressed: true\n---\nbody");
}

TEST(LenientFileText, NewFilesGetTheCanonicalFrontmatterAndTheBodyAsGiven) {
  Node node{{"a", "note", {"b"}, std::nullopt, {}}, "no final line feed", "a.md"};
  auto text = lenient_file_text(std::nullopt, node, "/root", IndexOptions::vault());
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "---\nid: a\ntype: note\nlinks:\n- b\n---\nno final line feed");
}

}  // namespace
}  // namespace lorewood
