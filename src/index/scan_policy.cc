/*
 * Turns index options into scan behaviour: which paths are left out, how node text is parsed
 * strictly or leniently, and how a scan that skips invalid files handles failures and duplicate
 * ids. Excluder holds the hidden-name rule and the glob patterns. walk_filter shares one Excluder
 * with the walk through a closure, while excluded_path builds one per call and tests a single path
 * and every folder above it. insert_skipping_invalid orders the surviving entries so that the same
 * files give the same index whatever the walk order. update_attachment and forget_problem read
 * maps_ first and call own_maps only when a change is due.
 */
#include "index/scan_policy.h"

#include <algorithm>
#include <memory>

#include "error/display_path.h"
#include "index/graph_index.h"
#include "index/options/path_glob.h"
#include "security/node_path.h"
#include "wikilink/link_fold.h"

namespace lorewood {
namespace {

// Returns the text after the last slash, or the whole text when there is no slash: "notes/.draft"
// gives ".draft".
std::string_view last_part(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

class Excluder {
 public:
  explicit Excluder(const IndexOptions& options) : hidden_(options.exclude_hidden) {
    for (const std::string& pattern : options.exclude) globs_.emplace_back(pattern);
  }

  // When this is true, walk_filter leaves filter.excludes unset, so the walk tests nothing at all.
  bool empty() const { return !hidden_ && globs_.empty(); }

  bool operator()(std::string_view relative, bool is_folder) const {
    // Only the last part is tested; excluded_path supplies each folder prefix separately, so a dot
    // folder anywhere on a path is still caught.
    if (hidden_ && last_part(relative).starts_with('.')) return true;
    return std::any_of(globs_.begin(), globs_.end(),
                       [&](const PathGlob& glob) { return glob.matches(relative, is_folder); });
  }

 private:
  bool hidden_;
  std::vector<PathGlob> globs_;
};

// Whether the entry's id is its own path without ".md".
bool holds_own_path_id(const NodeIndexEntry& entry) {
  return entry.metadata.id == id_from_relative_path(entry.relative_path);
}

}  // namespace

WalkFilter walk_filter(const IndexOptions& options,
                       std::vector<std::filesystem::path>* attachments) {
  WalkFilter filter;
  auto excluder = std::make_shared<const Excluder>(options);
  if (!excluder->empty())
    filter.excludes = [excluder](std::string_view relative, bool is_folder) {
      return (*excluder)(relative, is_folder);
    };
  // Attachments are collected only for obsidian links; otherwise other_files keeps its default and
  // `attachments` is never filled.
  if (options.links == LinkStyle::Obsidian) filter.other_files = attachments;
  return filter;
}

bool excluded_path(const IndexOptions& options, const std::filesystem::path& relative) {
  const Excluder excluder(options);
  if (excluder.empty()) return false;
  const std::string key = relative_path_key(relative);
  // For the key "a/b/c.md", "a" and "a/b" are tested as folders and then "a/b/c.md" as a file; the
  // first match excludes the path.
  for (std::size_t slash = key.find('/'); slash != std::string::npos;
       slash = key.find('/', slash + 1))
    if (excluder(std::string_view(key).substr(0, slash), true)) return true;
  return excluder(key, false);
}

LenientRules lenient_rules(const IndexOptions& options) {
  return LenientRules{options.ids == IdSource::Auto, options.default_type};
}

Result<Node> parse_node_file(std::string_view text, const std::filesystem::path& path,
                             std::filesystem::path relative_path, const IndexOptions& options) {
  // In lenient mode UTF-8 is checked before parsing, so bad bytes are reported as NodeRead and not
  // as a parse error.
  if (!options.lenient()) return Node::from_text(text, path, std::move(relative_path));
  if (!is_valid_utf8(text))
    return fail(
        LorewoodError::node_read(path, IoError::custom("stream did not contain valid UTF-8")));
  auto parsed = parse_vault_node(text, path, relative_path, lenient_rules(options));
  if (!parsed) return fail(LorewoodError::node_parse(path, std::move(parsed.error())));
  return Node{std::move(parsed->metadata), std::move(parsed->body), std::move(relative_path),
              parsed->derived};
}

Result<Node> read_node_file(const std::filesystem::path& path, const std::filesystem::path& root,
                            const IndexOptions& options) {
  if (!options.lenient()) return Node::from_file(path, root);
  return read_vault_node(path, root, lenient_rules(options));
}

Result<Node> GraphIndex::read_file(const std::filesystem::path& file) const {
  return read_node_file(file, root_path_, options_);
}

void GraphIndex::insert_skipping_invalid(
    const std::vector<std::filesystem::path>& relative_paths,
    std::vector<std::optional<Result<NodeIndexEntry>>>& prepared) {
  std::vector<ScanProblem>& problems = own_maps().problems;
  struct Claim {
    bool own_path_id;  // the entry's id is its own path
    NodeIndexEntry* entry;
  };
  std::vector<Claim> claims;
  claims.reserve(relative_paths.size());
  // Dereferences every slot: with skip, the workers prepare every file, so each slot holds a
  // result.
  for (std::size_t k = 0; k < relative_paths.size(); ++k) {
    Result<NodeIndexEntry>& entry = *prepared[k];
    if (entry) {
      claims.push_back(Claim{holds_own_path_id(*entry), &*entry});
    } else {
      problems.push_back(ScanProblem{relative_paths[k], entry.error().message()});
    }
  }
  // Claims of one id are settled by the files, not by the walk's order.
  std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
    // Claims whose id is their own path come first, then claims in ascending byte order of path.
    // For example, "a.md" and "b.md" both claim id "b": b.md sorts first and keeps the id, and
    // a.md becomes a DuplicateId problem.
    if (a.own_path_id != b.own_path_id) return a.own_path_id;
    return a.entry->relative_path.native() < b.entry->relative_path.native();
  });
  for (const Claim& claim : claims) {
    const NodeIndexEntry& candidate = *claim.entry;
    // entry() also sees entries inserted earlier in this loop, so only the first claim in sorted
    // order gets in.
    if (const NodeIndexEntry* holder = entry(candidate.metadata.id)) {
      problems.push_back(
          ScanProblem{candidate.relative_path,
                      LorewoodError::duplicate_id(candidate.metadata.id, holder->relative_path,
                                                  candidate.relative_path)
                          .message()});
      continue;
    }
    // Paths are distinct in a walk, so nothing else can refuse the entry.
    (void)insert_prepared(std::move(*claim.entry), /*update_derived=*/false);
  }
  // The problems, both read failures and duplicates, end up in byte order of path whatever order
  // they were added in.
  std::sort(problems.begin(), problems.end(), [](const ScanProblem& a, const ScanProblem& b) {
    return a.relative_path.native() < b.relative_path.native();
  });
}

void GraphIndex::set_attachments(const std::vector<std::filesystem::path>& files) {
  TextMap<std::string> now;
  now.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    // Maps each attachment's key to its folded link text; the derived structures are told of
    // removals and additions by these pairs.
    std::string key = relative_path_key(file);
    std::string folded = fold_link_text(key);
    now.emplace(std::move(key), std::move(folded));
  }
  // The kept edges hear of every attachment that left or came.
  Maps& own = own_maps();
  for (const auto& [key, folded] : own.attachments)
    if (!now.contains(key)) own.derived.remove_attachment(key, folded);
  for (const auto& [key, folded] : now)
    if (!own.attachments.contains(key)) own.derived.add_attachment(key, folded);
  own.attachments = std::move(now);
}

void GraphIndex::update_attachment(const std::filesystem::path& relative, bool exists) {
  if (options_.links != LinkStyle::Obsidian) return;
  std::string key = relative_path_key(relative);
  // Nothing changes when the attachment's presence already matches, and the shared maps are not
  // copied.
  if (exists == maps_->attachments.contains(key)) return;
  Maps& own = own_maps();
  if (!exists) {
    auto found = own.attachments.find(key);
    own.derived.remove_attachment(found->first, found->second);
    own.attachments.erase(found);
  } else if (!excluded_path(options_, relative)) {
    std::string folded = fold_link_text(key);
    own.derived.add_attachment(key, folded);
    own.attachments.emplace(std::move(key), std::move(folded));
  }
}

void GraphIndex::forget_problem(const std::filesystem::path& relative) {
  const std::string key = relative_path_key(relative);
  auto matches = [&](const ScanProblem& problem) {
    return relative_path_key(problem.relative_path) == key;
  };
  // Checked on the shared maps, so a path with no problem recorded causes no copy.
  if (std::none_of(maps_->problems.begin(), maps_->problems.end(), matches)) return;
  std::vector<ScanProblem>& problems = own_maps().problems;
  std::erase_if(problems, matches);
}

}  // namespace lorewood
