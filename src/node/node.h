// Node records and node files.
//
// A node file is Markdown with YAML frontmatter:
//
//   ---
//   id: alpha
//   type: note
//   links:
//   - beta
//   ---
//   Body text with [[wikilinks]].
//
// `parse_markdown_node` and `serialize_markdown_node` convert between text and
// records; `Node::from_file` and `Node::write_to` add the file I/O (atomic
// writes: temporary file, sync, rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/lorewood_error.h"
#include "node/yaml_value.h"

namespace lorewood {

// The frontmatter record.
struct NodeMetadata {
  std::string id;
  std::string node_type;
  std::vector<std::string> links;
  std::optional<std::string> source;
  // Every other top-level key, ordered by key (byte order).
  std::map<std::string, YamlValue> extra;

  bool operator==(const NodeMetadata&) const = default;
};

struct ParsedNode {
  NodeMetadata metadata;
  std::string body;
};

// Parses a node file's text. `path` only appears in failure texts. On failure
// returns the failure text (which `Node::from_file` wraps into NodeParse).
std::expected<ParsedNode, std::string> parse_markdown_node(std::string_view text,
                                                           const std::filesystem::path& path);

// Renders the complete file text, or the failure text of the YAML writer.
std::expected<std::string, std::string> serialize_markdown_node(const NodeMetadata& metadata,
                                                                std::string_view body);

// Which parts of a node's metadata its file does not give: they were derived
// when the file was read leniently (node/vault_parse.h). A strict read derives
// nothing (0). Writers use this to leave a person's file as it was written:
// a file without frontmatter gets none added for a derived id or type.
enum DerivedField : std::uint8_t {
  kNoFrontmatter = 1 << 0,  // the file has no frontmatter block at all
  kIdFromPath = 1 << 1,     // `id` is the relative path without ".md"
  kTypeDefaulted = 1 << 2,  // `type` is the index's default type
};

struct Node {
  NodeMetadata metadata;
  std::string body;
  std::filesystem::path relative_path;
  // DerivedField bits.
  std::uint8_t derived = 0;

  // Reads and parses `path` (under `root`). NodeRead on I/O failure or invalid
  // UTF-8; NodeParse on a malformed file or a path outside `root`. A file
  // under the root is reached without leaving it (a directory link out of the
  // root is refused with NodeRead; the file itself may be a link); the read
  // never blocks and accepts only a regular file of at most 256 MiB.
  static Result<Node> from_file(const std::filesystem::path& path,
                                const std::filesystem::path& root);

  // Parses the text of the node file at `path` whose path relative to the
  // graph root is `relative_path`: NodeRead for text that is not UTF-8,
  // NodeParse for a malformed file (both naming `path`).
  static Result<Node> from_text(std::string_view text, const std::filesystem::path& path,
                                std::filesystem::path relative_path);

  // Writes the node to root / relative_path atomically, with permission bits
  // `mode` (owner-only unless the caller keeps a file's own bits). Index error
  // for a bad relative path; NodeWrite for I/O failures, and for a directory on
  // the way that is a link out of the root (refused before anything is
  // written); NodeParse for writer failures.
  Status write_to(const std::filesystem::path& root, unsigned mode = 0600) const;

  // The node's file text; NodeParse (relative path, text) on writer failure.
  Result<std::string> to_markdown() const;
};

// The text of the node file at `path` (under `root`), read as Node::from_file
// reads it (without leaving the root, never blocking, regular files of at
// most 256 MiB only); NodeRead on failure.
Result<std::string> read_node_text(const std::filesystem::path& path,
                                   const std::filesystem::path& root);

// The relative path of a node created by id: "<id>.md" under the root.
std::filesystem::path node_path_for_id(std::string_view id);

// `path` with the `root` prefix removed, compared component by component;
// nullopt when `path` does not lie under `root`.
std::optional<std::filesystem::path> strip_root(const std::filesystem::path& path,
                                                const std::filesystem::path& root);

}  // namespace lorewood
