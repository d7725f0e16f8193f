/*
 * Writes a node's file for the mutations: a strict index leaves the whole job to Node::write_to,
 * while a lenient one picks the text with lenient_file_text and writes it itself.
 * lenient_file_text first tries edited_text, which parses the current file with the index's
 * lenient rules and rewrites it in place. When there is no current text or the edit fails, it
 * falls back to canonical_text, which serializes the metadata afresh. write_node_file finds the
 * target under the root, reads the current file, picks the text, then replaces the file atomically
 * with its old permission bits.
 */
#include "index/node_file_writes.h"

#include "error/display_path.h"
#include "index/scan_policy.h"
#include "node/frontmatter/yaml_writer.h"
#include "node/node_rewrite.h"
#include "node/vault_parse.h"
#include "platform/contained_path.h"
#include "platform/directory.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

// The canonical frontmatter and the body as given.
Result<std::string> canonical_text(const Node& node) {
  // A serializer failure becomes NodeParse naming the node's relative path, the error that
  // lenient_file_text promises its callers.
  auto yaml = write_frontmatter_yaml(node.metadata);
  if (!yaml)
    return fail(LorewoodError::node_parse(node.relative_path,
                                          "failed to serialize frontmatter: " + yaml.error()));
  return "---\n" + *yaml + "---\n" + node.body;
}

// The current file's text edited to hold `node`, or nullopt when it cannot be.
std::optional<std::string> edited_text(std::string_view current, const Node& node,
                                       const std::filesystem::path& root,
                                       const IndexOptions& options) {
  // Each of the three failures (invalid UTF-8, a file the lenient rules reject, a rewrite that
  // cannot be done) gives nullopt, which sends the caller to the canonical text instead of an
  // error.
  if (!is_valid_utf8(current)) return std::nullopt;
  // The old metadata, parsed as a scan would parse it, lets rewrite_node_text see which keys
  // changed, so the unchanged ones keep their bytes.
  auto before = parse_vault_node(current, root / node.relative_path, node.relative_path,
                                 lenient_rules(options));
  if (!before) return std::nullopt;
  auto text = rewrite_node_text(current, frame_vault_text(current), before->metadata, node.metadata,
                                node.body);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

Result<std::string> lenient_file_text(std::optional<std::string_view> current, const Node& node,
                                      const std::filesystem::path& root,
                                      const IndexOptions& options) {
  if (current) {
    if (auto text = edited_text(*current, node, root, options)) return std::move(*text);
  }
  return canonical_text(node);
}

Status write_node_file(const std::filesystem::path& root, const Node& node,
                       const IndexOptions& options) {
  // A strict index returns here, so nothing below runs for it.
  if (!options.lenient()) return node.write_to(root);
  LW_RETURN_IF_ERROR(validate_relative_node_path(node.relative_path));
  const std::filesystem::path target = root / node.relative_path;
  auto failed = [&](IoError io) { return fail(LorewoodError::node_write(target, std::move(io))); };
  auto root_dir = platform::Directory::open(root);
  if (!root_dir) return failed(std::move(root_dir.error()));
  // Reached one directory at a time, so a link never leads the write out of the root.
  auto at =
      platform::open_parent_under(*root_dir, node.relative_path, platform::MissingDirs::Create);
  if (!at) return failed(std::move(at.error()));
  // A read that fails for any reason gives no text, so the file is then written canonically, as a
  // new file would be.
  auto current = at->dir.read_file(at->name, platform::kNodeFileLimit, platform::Links::Follow);
  LW_ASSIGN_OR_RETURN(
      std::string text,
      lenient_file_text(current ? std::optional<std::string_view>(*current) : std::nullopt, node,
                        root, options));
  // The person's file keeps its permission bits; a new one is owner-only.
  auto info = at->dir.stat(at->name, platform::Links::Follow);
  // The mask keeps only the nine permission bits and drops any higher bits the stat reports; a
  // failed stat, as for a file not there yet, gives owner-only.
  const unsigned mode = info ? (info->mode & 0777) : platform::kOwnerOnly;
  if (auto written = at->dir.write_file_atomically(at->name, text, mode); !written)
    return failed(std::move(written.error()));
  return {};
}

}  // namespace lorewood
