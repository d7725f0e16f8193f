/*
 * Moves a cursor over the directories a walk recorded, opening each one relative to its parent.
 * `at` works out the chain of indices from the root to the target and climbs to the deepest level
 * that chain shares with `path_`, then descends the rest. `descend` opens by name without
 * following links, and `climb` reopens a closed parent through ".."; both check each result
 * against its recorded identity. `push` closes descriptors once they are more than kMaxOpen levels
 * above the top, which is why `climb` may need to reopen one.
 */
#include "platform/directory_tree.h"

#include <algorithm>
#include <cerrno>

namespace lorewood::platform {
namespace {

// `dir` must be what the walk recorded as `expected`.
IoResult<void> check_identity(const Directory& dir, const FileIdentity& expected) {
  auto info = dir.info();
  if (!info) return std::unexpected(std::move(info.error()));
  if (info->identity != expected) return os_error(ESTALE);
  return {};
}

}  // namespace

IoResult<const Directory*> DirectoryCursor::at(std::uint32_t index) {
  const std::uint32_t here = path_.empty() ? 0 : path_.back().index;
  if (here == index) return &current();
  std::vector<std::uint32_t> chain;  // from index up to (not including) the root
  // Follows parent links until index 0, the root. For example, index 5 with parent 2, whose parent
  // is 0, gives the chain [2, 5] once reversed.
  for (std::uint32_t k = index; k != 0; k = dirs_[k].parent) chain.push_back(k);
  std::reverse(chain.begin(), chain.end());
  std::size_t common = 0;
  while (common < std::min(chain.size(), path_.size()) && path_[common].index == chain[common])
    ++common;
  while (path_.size() > common) {
    if (auto up = climb(); !up) return std::unexpected(std::move(up.error()));
  }
  for (std::size_t k = common; k < chain.size(); ++k) {
    if (auto down = descend(chain[k]); !down) return std::unexpected(std::move(down.error()));
  }
  return &current();
}

const Directory* DirectoryCursor::enter(std::uint32_t index, Directory opened) {
  push(index, std::move(opened));
  return &current();
}

IoResult<void> DirectoryCursor::climb() {
  Level left = std::move(path_.back());
  path_.pop_back();
  // The top level always holds a descriptor, so a reopen is needed only when the new top had its
  // descriptor closed. An empty path means the root, which is never closed.
  if (path_.empty() || path_.back().dir) return {};
  auto parent = left.dir->open_parent();
  if (!parent) return std::unexpected(std::move(parent.error()));
  if (auto same = check_identity(*parent, dirs_[path_.back().index].identity); !same) return same;
  path_.back().dir = std::move(*parent);
  return {};
}

IoResult<void> DirectoryCursor::descend(std::uint32_t index) {
  auto child = current().open_subdirectory(dirs_[index].name, Links::Refuse);
  if (!child) return std::unexpected(std::move(child.error()));
  if (auto same = check_identity(*child, dirs_[index].identity); !same) return same;
  push(index, std::move(*child));
  return {};
}

void DirectoryCursor::push(std::uint32_t index, Directory dir) {
  path_.push_back({index, std::move(dir)});
  // With kMaxOpen 16, pushing the 17th level closes the descriptor of path_[0].
  if (path_.size() > kMaxOpen) path_[path_.size() - 1 - kMaxOpen].dir.reset();
}

}  // namespace lorewood::platform
