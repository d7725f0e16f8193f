/*
 * Loads node files under a graph root and writes them back. read_node_text reads a path under the
 * root through platform::read_file_under and any other path directly. from_text then checks UTF-8
 * and parses, and from_file sets the relative path only after that, so a malformed file outside
 * the root reports its parse error first. write_to checks the relative path, opens the parent
 * directory under the root (creating missing directories), renders the text and replaces the file
 * atomically. strip_root compares paths as text, component by component.
 */
#include "node/node.h"

#include "error/display_path.h"
#include "platform/contained_path.h"
#include "platform/file_system.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

// The ordinary components of a path ("." and empty ones dropped).
std::vector<std::string_view> components(const std::filesystem::path& path) {
  // A leading "/" becomes its own component, so an absolute path never lies under a relative root.
  // "a//./b" gives ["a", "b"], and ".." is kept as written rather than resolved.
  std::vector<std::string_view> parts;
  const std::string& text = path.native();
  if (!text.empty() && text.front() == '/') parts.emplace_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::filesystem::path> strip_root(const std::filesystem::path& path,
                                                const std::filesystem::path& root) {
  std::vector<std::string_view> full = components(path);
  std::vector<std::string_view> prefix = components(root);
  // A root with more components than the path cannot be its prefix. With root "/g/" and path
  // "/g/notes/a.md" the result is "notes/a.md"; a path equal to the root gives an empty path.
  if (prefix.size() > full.size()) return std::nullopt;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (full[k] != prefix[k]) return std::nullopt;
  std::string rest;
  for (std::size_t k = prefix.size(); k < full.size(); ++k) {
    if (!rest.empty()) rest += '/';
    rest += full[k];
  }
  return std::filesystem::path(std::move(rest));
}

std::filesystem::path node_path_for_id(std::string_view id) {
  return std::filesystem::path(std::string(id) + ".md");
}

Result<Node> Node::from_text(std::string_view text, const std::filesystem::path& path,
                             std::filesystem::path relative_path) {
  // Invalid UTF-8 is reported as a read failure, not a parse failure.
  if (!is_valid_utf8(text))
    return fail(
        LorewoodError::node_read(path, IoError::custom("stream did not contain valid UTF-8")));
  auto parsed = parse_markdown_node(text, path);
  if (!parsed) return fail(LorewoodError::node_parse(path, std::move(parsed.error())));
  return Node{std::move(parsed->metadata), std::move(parsed->body), std::move(relative_path)};
}

Result<std::string> read_node_text(const std::filesystem::path& path,
                                   const std::filesystem::path& root) {
  // An empty relative path (the path is the root itself) and a path outside the root both fall
  // back to platform::read_file on `path`.
  auto relative = strip_root(path, root);
  // Under the root the file is reached without leaving it; a path elsewhere is
  // read as named (its readers refuse it once it parses).
  auto text = relative && !relative->empty()
                  ? platform::read_file_under(root, *relative, platform::kNodeFileLimit)
                  : platform::read_file(path, platform::kNodeFileLimit);
  if (!text) return fail(LorewoodError::node_read(path, std::move(text.error())));
  return std::move(*text);
}

Result<Node> Node::from_file(const std::filesystem::path& path, const std::filesystem::path& root) {
  LW_ASSIGN_OR_RETURN(std::string text, read_node_text(path, root));
  // Parsing runs with an empty relative path, which is set only once the path is known to lie
  // under the root.
  LW_ASSIGN_OR_RETURN(Node node, from_text(text, path, std::filesystem::path()));
  auto relative = strip_root(path, root);
  if (!relative) {
    return fail(LorewoodError::node_parse(
        path,
        "node path " + display_path(path) + " is not under graph root " + display_path(root)));
  }
  node.relative_path = std::move(*relative);
  return node;
}

Result<std::string> Node::to_markdown() const {
  auto text = serialize_markdown_node(metadata, body);
  if (!text) return fail(LorewoodError::node_parse(relative_path, std::move(text.error())));
  return std::move(*text);
}

Status Node::write_to(const std::filesystem::path& root, unsigned mode) const {
  // The relative path is checked before any directory is opened or created.
  LW_RETURN_IF_ERROR(validate_relative_node_path(relative_path));
  const std::filesystem::path target = root / relative_path;
  auto failed = [&](IoError io) { return fail(LorewoodError::node_write(target, std::move(io))); };
  auto root_dir = platform::Directory::open(root);
  if (!root_dir) return failed(std::move(root_dir.error()));
  auto at = platform::open_parent_under(*root_dir, relative_path, platform::MissingDirs::Create);
  if (!at) return failed(std::move(at.error()));
  LW_ASSIGN_OR_RETURN(std::string text, to_markdown());
  if (auto written = at->dir.write_file_atomically(at->name, text, mode); !written)
    return failed(std::move(written.error()));
  return {};
}

}  // namespace lorewood
