/*
 * Checks rewrite_node_text, which turns a node file's current text into new text for wanted
 * metadata and a new body, editing only what changed. It takes the current text, its framing from
 * frame_strict, the metadata that text held and the metadata wanted, and returns the new text or
 * an error. The tests show that unchanged metadata keeps block, flow and CRLF frontmatter byte for
 * byte, and that only changed keys are rewritten, with comments kept. A file with no frontmatter
 * gains one holding only the differing keys, and an edit the text cannot take fails.
 */
#include "node/node_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "node/yaml_test_support.h"

namespace lorewood {
namespace {

// Metadata as the strict parser reads it, or an empty NodeMetadata after a recorded failure.
NodeMetadata parsed_metadata(const std::string& text) {
  auto parsed = parse_markdown_node(text, "n.md");
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? parsed->metadata : NodeMetadata{};
}

// Uses the text's own strict framing and parsed metadata as the before state, so each test states
// only the metadata wanted. Returns an empty string after a recorded failure.
std::string rewritten(const std::string& current, const NodeMetadata& after,
                      const std::string& body) {
  auto text =
      rewrite_node_text(current, frame_strict(current), parsed_metadata(current), after, body);
  EXPECT_TRUE(text) << text.error();
  return text ? *text : std::string();
}

TEST(RewriteNodeText, SameMetadataKeepsTheFrontmatterByteForByte) {
  for (const std::string& frontmatter : {
           std::string("---\n# about\ntitle:   \"Notes\"  # mine\nid: a\ntype: note\n"),
           std::string("\xEF\xBB\xBF--- {\"id\": \"a\", \"type\": \"note\", \"tags\": [\"x\"]}\n"),
           std::string("---\r\nid: a\r\ntype: note\r\nlinks:\r\n    - b\r\n"),
       }) {
    const std::string current = frontmatter + "---\nOld body\n";
    const NodeMetadata same = parsed_metadata(current);
    // Unlike the serializer, the rewrite adds no final line feed: New body is written as given,
    // and passing the old body back reproduces the file exactly.
    EXPECT_EQ(rewritten(current, same, "New body"), frontmatter + "---\nNew body");
    EXPECT_EQ(rewritten(current, same, "Old body\n"), current);
  }
}

TEST(RewriteNodeText, ClosingLineKeepsItsForm) {
  const std::string crlf = "---\r\nid: a\r\ntype: t\r\n---\r\nbody\r\n";
  const NodeMetadata same = parsed_metadata(crlf);
  // The CRLF body starts with \r\n after the dashes, so passing that body back reproduces the
  // file.
  EXPECT_EQ(rewritten(crlf, same, "\r\nbody\r\n"), crlf);
  // A body without that start gets the closing dashes and a plain line feed.
  EXPECT_EQ(rewritten(crlf, same, "plain"), "---\r\nid: a\r\ntype: t\r\n---\nplain");
  // A bare closing --- with an empty body stays bare.
  EXPECT_EQ(rewritten("---\nid: a\ntype: t\n---", same, ""), "---\nid: a\ntype: t\n---");
  // A body that starts with a line feed keeps it: the framing drops one.
  EXPECT_EQ(rewritten("---\nid: a\ntype: t\n---", same, "\nx"), "---\nid: a\ntype: t\n---\n\nx");
}

TEST(RewriteNodeText, ChangedKeysAloneChange) {
  const std::string current =
      "---\n# about\nid: a\ntype: note\nsource_uri: s3://old  # where\nsuppressed: false\n"
      "links: [b]\n---\nbody\n";
  NodeMetadata after = parsed_metadata(current);
  after.source = "s3://new";
  after.extra["suppressed"] = YamlValue::boolean(true);
  after.extra["suppressed_reason"] = YamlValue::string("dup");
  after.links.clear();
  // The source change keeps the key name source_uri and its trailing comment, and suppressed gets
  // its new value in place. The new key is appended after the last entry, clearing links removes
  // its line, and the # about comment stays.
  EXPECT_EQ(rewritten(current, after, "body"),
            "---\n# about\nid: a\ntype: note\nsource_uri: s3://new  # where\nsuppressed: true\n"
            "suppressed_reason: dup\n---\nbody");
}

TEST(RewriteNodeText, FileWithoutFrontmatter) {
  NodeMetadata derived;
  derived.id = "notes/plain";
  derived.node_type = "note";
  const std::string current = "# Plain note\n\nNo frontmatter here.";
  // derived stands for metadata the file never wrote; while it is unchanged, only the body is
  // replaced.
  auto same = rewrite_node_text(current, frame_strict(current), derived, derived,
                                "# Plain note\n\nEdited.");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(*same, "# Plain note\n\nEdited.");
  NodeMetadata suppressed = derived;
  suppressed.extra["suppressed"] = YamlValue::boolean(true);
  auto changed = rewrite_node_text(current, frame_strict(current), derived, suppressed, current);
  ASSERT_TRUE(changed) << changed.error();
  // Once metadata changes, the new frontmatter holds only the differing key, not the derived id
  // and type, ahead of the untouched text.
  EXPECT_EQ(*changed, "---\nsuppressed: true\n---\n" + current);
}

TEST(RewriteNodeText, FailsWhenTheFrontmatterCannotBeEditedInPlace) {
  const std::string current = "---\nid: a\ntype: t\nbase: &b 1\nuse: *b\n---\n";
  NodeMetadata after = parsed_metadata(current);
  after.extra.erase("base");
  // use is an alias of the anchor on base, and erasing base must make the rewrite fail.
  EXPECT_FALSE(
      rewrite_node_text(current, frame_strict(current), parsed_metadata(current), after, ""));
}

}  // namespace
}  // namespace lorewood
