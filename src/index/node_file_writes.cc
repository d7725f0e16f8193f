#include "index/node_file_writes.h"

#include "error/display_path.h"
#include "index/scan_policy.h"
#include "node/frontmatter/yaml_writer.h"
#include "node/node_rewrite.h"
#include "node/vault_parse.h"
#include "platform/file_system.h"
#include "security/node_path.h"

namespace lorewood {
namespace {

// The canonical frontmatter and the body as given.
Result<std::string> canonical_text(const Node& node) {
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
  if (!is_valid_utf8(current)) return std::nullopt;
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
  if (!options.lenient()) return node.write_to(root);
  LW_RETURN_IF_ERROR(validate_relative_node_path(node.relative_path));
  const std::filesystem::path target = root / node.relative_path;
  auto current = platform::read_file(target);
  LW_ASSIGN_OR_RETURN(
      std::string text,
      lenient_file_text(current ? std::optional<std::string_view>(*current) : std::nullopt, node,
                        root, options));
  if (auto made = platform::create_directories(target.parent_path()); !made)
    return fail(LorewoodError::node_write(target, std::move(made.error())));
  // The person's file keeps its permission bits; a new one is owner-only.
  const unsigned mode = platform::permission_bits(target).value_or(platform::kOwnerOnly);
  if (auto written = platform::write_file_atomically(target, text, ".tmp", mode); !written)
    return fail(LorewoodError::node_write(target, std::move(written.error())));
  return {};
}

}  // namespace lorewood
