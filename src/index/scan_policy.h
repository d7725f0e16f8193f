// ScanPolicy: what a scan of a graph root takes from the index options.
//
//   WalkFilter filter = walk_filter(options, &attachments);
//   std::vector<std::filesystem::path> files = find_node_files(root, filter);
//   Result<Node> node = read_node_file(files[0], root, options);
//
// - Which files: with `exclude_hidden`, every file and folder whose name
//   starts with a dot is left out (".obsidian", ".trash", ".git"); every
//   `exclude` pattern (index/options/path_glob.h) leaves out what it matches.
//   With obsidian links, the other files under the root are the attachments
//   that links may name.
// - How a file becomes a node: strictly (node.h), or leniently when ids come
//   from paths or a default type is given (node/vault_parse.h).
// - What a failure does: with on_invalid "fail" the first file, in walk
//   order, that cannot be read or parsed or whose id is taken fails the scan.
//   With "skip" every such file is left out and listed among the problems,
//   with the error's message, ascending by path. When several files claim one
//   id, the file whose id is its own path (without ".md") keeps it, else the
//   first by path in byte order; the others are problems (DuplicateId). So the
//   same files give the same index, whatever order the walk met them in.
#pragma once

#include <filesystem>
#include <vector>

#include "error/lorewood_error.h"
#include "index/index_options.h"
#include "index/tree_walk.h"
#include "node/node.h"
#include "node/vault_parse.h"

namespace lorewood {

// The walk filter of `options`; `attachments` (may be null) receives the other
// files when the links are obsidian.
WalkFilter walk_filter(const IndexOptions& options,
                       std::vector<std::filesystem::path>* attachments);

// Whether `options` leave out the file or folder at `relative` (no walk: for
// a single file given to update_file, every folder on its path is checked).
bool excluded_path(const IndexOptions& options, const std::filesystem::path& relative);

// The lenient reading rules of `options`.
LenientRules lenient_rules(const IndexOptions& options);

// Parses the text of one node file as `options` say: `path` names the file in
// errors (NodeRead for text that is not UTF-8, NodeParse for the rest) and
// `relative_path` is its path under the root.
Result<Node> parse_node_file(std::string_view text, const std::filesystem::path& path,
                             std::filesystem::path relative_path, const IndexOptions& options);

// Reads and parses one node file as `options` say.
Result<Node> read_node_file(const std::filesystem::path& path, const std::filesystem::path& root,
                            const IndexOptions& options);

}  // namespace lorewood
