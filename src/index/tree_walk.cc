/*
 * Walks a graph root depth-first into a NodeTree, using an explicit stack of frames instead of
 * recursion. Each frame holds one directory's entries, listed once when it was entered; `step`
 * takes one entry at a time. Subdirectories push a new frame on top, so a child's entries are
 * walked before the rest of its parent's. Directory handles are reached through a DirectoryCursor
 * by their index in `tree.dirs`, and every directory is opened with links refused. Each file is
 * sorted as a node file, another file for the filter, or a stale temporary file.
 */
#include "index/tree_walk.h"

#include <unistd.h>

#include "security/node_path.h"

namespace lorewood {
namespace {

using platform::Directory;
using platform::DirEntry;
using platform::FileKind;
using platform::Links;

// The extension is what follows the last dot, and a leading dot is not one: "a.md" is true, ".md"
// is false, and "a.md.bak" is false.
bool is_md_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "md";
}

// One directory being walked: its entries, listed when it was entered.
struct Frame {
  // Index into NodeTree::dirs of the directory whose entries these are.
  std::uint32_t dir;
  std::vector<DirEntry> entries;
  // The next entry to take; when it equals the size, the frame is done and is popped.
  std::size_t next = 0;
};

class Walker {
 public:
  Walker(const Directory& root, NodeTree& tree, const WalkFilter& filter, WalkOptions options)
      : tree_(tree), filter_(filter), options_(options), cursor_(root, tree.dirs) {}

  // If the root cannot be examined, the tree stays empty with no dirs at all. If the root cannot
  // be listed, the tree holds only dirs[0].
  void run(const Directory& root) {
    auto identity = root.info();
    if (!identity) return;
    // The root is dirs[0], its own parent, with an empty name and relative path, so relative_of
    // gives root children their bare names.
    tree_.dirs.push_back({0, "", identity->identity, ""});
    if (auto entries = root.list()) stack_.push_back({0, std::move(*entries)});
    while (!stack_.empty()) step();
  }

 private:
  void step() {
    Frame& frame = stack_.back();
    if (frame.next == frame.entries.size()) {
      stack_.pop_back();
      return;
    }
    // The directory index and the entry are taken out of the frame before `enter` may push onto
    // stack_, which can reallocate it and invalidate `frame`.
    const std::uint32_t dir_index = frame.dir;
    DirEntry entry = std::move(frame.entries[frame.next++]);
    auto dir = cursor_.at(dir_index);
    if (!dir) {
      // Marking every remaining entry as taken makes the next step pop this frame.
      stack_.back().next = stack_.back().entries.size();  // its directory is gone
      return;
    }
    FileKind kind = entry.kind;
    // When the listing gives no type, an lstat-style stat (links refused) settles it; an entry
    // that cannot be stated is skipped.
    if (kind == FileKind::Unknown) {
      auto info = (*dir)->stat(entry.name, Links::Refuse);
      if (!info) return;
      kind = info->kind;
    }
    if (kind == FileKind::Directory) return enter(**dir, dir_index, std::move(entry.name));
    if (options_.find_stale_temp_files && kind == FileKind::Regular &&
        is_node_temp_name(entry.name))
      add_if_stale(**dir, dir_index, entry.name);
    // A temporary name (".tmp" and six alphanumerics) has only its leading dot, so it is never
    // taken as Markdown.
    const bool md = is_md_name(entry.name);
    // Non-Markdown files matter only when the filter collects them.
    if (!md && filter_.other_files == nullptr) return;
    if (!excluded(dir_index, entry.name, false))
      add_file(**dir, dir_index, std::move(entry.name), kind, md);
  }

  std::string relative_of(std::uint32_t parent, const std::string& name) const {
    const std::string& base = tree_.dirs[parent].relative;
    // For example, "a.md" at the root stays "a.md", and in "notes" it becomes "notes/a.md".
    return base.empty() ? name : base + "/" + name;
  }

  bool excluded(std::uint32_t parent, const std::string& name, bool is_folder) const {
    return filter_.excludes && filter_.excludes(relative_of(parent, name), is_folder);
  }

  void enter(const Directory& dir, std::uint32_t parent, std::string name) {
    // The state directory is skipped before the filter is consulted.
    if (name == kStateDirName || excluded(parent, name, true)) return;
    auto child = dir.open_subdirectory(name, Links::Refuse);
    if (!child) return;
    auto info = child->info();
    if (!info) return;
    std::string relative = relative_of(parent, name);
    // The new directory's index is its position before the push, which is what its own frame and
    // files refer to.
    const auto index = static_cast<std::uint32_t>(tree_.dirs.size());
    tree_.dirs.push_back({parent, std::move(name), info->identity, std::move(relative)});
    auto entries = cursor_.enter(index, std::move(*child))->list();
    if (entries) stack_.push_back({index, std::move(*entries)});
  }

  // A regular file, or a link to one: a node file, or one of the others.
  void add_file(const Directory& dir, std::uint32_t index, std::string name, FileKind kind,
                bool md) {
    if (kind == FileKind::Symlink) {
      auto target = dir.stat(name, Links::Follow);
      // A link counts only when its target is a regular file; the stored name is the link's own.
      if (!target || target->kind != FileKind::Regular) return;
    } else if (kind != FileKind::Regular) {
      return;
    }
    if (md) {
      tree_.files.push_back({index, std::move(name)});
    } else {
      filter_.other_files->emplace_back(relative_of(index, name));
    }
  }

  void add_if_stale(const Directory& dir, std::uint32_t index, std::string name) {
    auto info = dir.stat(name, Links::Refuse);
    if (!info || info->kind != FileKind::Regular) return;
    // Only files with no group or other permission bits, owned by the effective user, are listed
    // as stale.
    if ((info->mode & 077) != 0 || info->owner != ::geteuid()) return;
    tree_.stale_temp_files.push_back({index, std::move(name)});
  }

  NodeTree& tree_;
  const WalkFilter& filter_;
  WalkOptions options_;
  platform::DirectoryCursor cursor_;
  std::vector<Frame> stack_;
};

}  // namespace

std::filesystem::path NodeTree::relative_path(const NodeFile& file) const {
  const std::string& dir = dirs[file.dir].relative;
  return dir.empty() ? std::filesystem::path(file.name)
                     : std::filesystem::path(dir + "/" + file.name);
}

NodeTree walk_node_tree(const Directory& root, const WalkFilter& filter, WalkOptions options) {
  NodeTree tree;
  Walker(root, tree, filter, options).run(root);
  return tree;
}

std::vector<std::filesystem::path> find_node_files(const std::filesystem::path& root,
                                                   const WalkFilter& filter) {
  std::vector<std::filesystem::path> paths;
  auto dir = Directory::open(root);
  if (!dir) return paths;
  const NodeTree tree = walk_node_tree(*dir, filter);
  paths.reserve(tree.files.size());
  for (const NodeFile& file : tree.files) paths.push_back(root / tree.relative_path(file));
  return paths;
}

bool has_md_extension(const std::filesystem::path& path) {
  return is_md_name(path.filename().native());
}

bool is_node_temp_name(std::string_view name) {
  constexpr std::string_view kPrefix = ".tmp";
  // For example, ".tmpAb3x9Z" (ten characters) is accepted; ".tmp-1b2c3" fails the alphanumeric
  // check.
  if (name.size() != kPrefix.size() + 6 || !name.starts_with(kPrefix)) return false;
  for (char c : name.substr(kPrefix.size())) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

}  // namespace lorewood
