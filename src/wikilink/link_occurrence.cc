/*
 * Builds the compact form a note keeps of its links. distinct_link_targets drops self links and
 * repeated (base, target) pairs, folds each remaining path into a key, and packs target, path and
 * key into one LinkTarget string. for_each_target_name then uses link_name_key to find the names
 * under which a target may match a note.
 */
#include "wikilink/link_occurrence.h"

#include <set>
#include <utility>

#include "wikilink/link_fold.h"

namespace lorewood {

std::string_view link_kind_name(LinkKind kind) {
  switch (kind) {
    case LinkKind::Frontmatter: return "frontmatter";
    case LinkKind::Wikilink: return "wikilink";
    case LinkKind::Markdown: return "markdown";
  }
  return {};
}

LinkTarget::LinkTarget(LinkBase base, std::string_view target, std::string_view path,
                       std::string_view key)
    : base_(base), path_is_target_(path == target), key_is_path_(key == path) {
  // Only texts that differ are stored, so [[n42]] stores "n42" once: path equals target and key
  // equals path, and both offsets end up at 3.
  text_.reserve(target.size() + (path_is_target_ ? 0 : path.size()) +
                (key_is_path_ ? 0 : key.size()));
  text_.append(target);
  path_at_ = static_cast<std::uint32_t>(text_.size());
  if (!path_is_target_) text_.append(path);
  key_at_ = static_cast<std::uint32_t>(text_.size());
  if (!key_is_path_) text_.append(key);
}

std::vector<LinkTarget> distinct_link_targets(const std::vector<LinkOccurrence>& links) {
  std::vector<LinkTarget> targets;
  std::set<std::pair<LinkBase, std::string_view>> seen;
  for (const LinkOccurrence& link : links) {
    // The set holds views of link.target, which stay valid while `links` lives. Duplicates are
    // judged by the written target, so two spellings that decode to the same path stay separate
    // targets.
    if (link.base == LinkBase::Self || !seen.emplace(link.base, link.target).second) continue;
    targets.emplace_back(link.base, link.target, link.path, fold_link_text(link.path));
  }
  return targets;
}

void for_each_target_name(const LinkTarget& target,
                          const std::function<void(std::string_view)>& visit) {
  visit(target.path());
  std::string_view name = link_name_key(target.key());
  // An empty, "." or ".." name means the path names a folder (for example "dir/" gives ""), so the
  // folder's "index" and "readme" names are visited instead.
  if (name.empty() || name == "." || name == "..") {
    visit("index");
    visit("readme");
  } else {
    visit(name);
  }
}

std::string_view link_name_key(std::string_view folded_path) {
  const std::size_t slash = folded_path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? folded_path : folded_path.substr(slash + 1);
  // The size check keeps a bare ".md" as the name rather than emptying it.
  if (name.size() > 3 && name.ends_with(".md")) name.remove_suffix(3);
  return name;
}

}  // namespace lorewood
