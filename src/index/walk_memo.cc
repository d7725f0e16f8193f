#include "index/walk_memo.h"

#include <algorithm>
#include <string_view>

#include "platform/seeded_hash.h"

namespace lorewood {
namespace {

constexpr std::uint32_t kNoDir = static_cast<std::uint32_t>(-1);
// How far past a mismatch the merge looks for the file it expects.
constexpr std::size_t kLookAhead = 32;

// For each directory of `tree`, the index of the memo directory with the same
// path, or kNoDir.
std::vector<std::uint32_t> match_dirs(const NodeTree& tree, const std::vector<std::string>& dirs) {
  std::vector<std::uint32_t> to_memo(tree.dirs.size(), kNoDir);
  const bool same_order = tree.dirs.size() == dirs.size() &&
                          std::equal(dirs.begin(), dirs.end(), tree.dirs.begin(),
                                     [](const std::string& a, const platform::TreeDirectory& b) {
                                       return a == b.relative;
                                     });
  if (same_order) {
    for (std::uint32_t d = 0; d < to_memo.size(); ++d) to_memo[d] = d;
    return to_memo;
  }
  TextMap<std::uint32_t> by_path;
  by_path.reserve(dirs.size());
  for (std::uint32_t d = 0; d < dirs.size(); ++d) by_path.emplace(dirs[d], d);
  for (std::size_t d = 0; d < tree.dirs.size(); ++d)
    if (auto at = by_path.find(tree.dirs[d].relative); at != by_path.end()) to_memo[d] = at->second;
  return to_memo;
}

}  // namespace

std::vector<std::int32_t> WalkMemo::match(const NodeTree& tree) const {
  const std::vector<std::uint32_t> to_memo = match_dirs(tree, dirs);
  std::vector<std::int32_t> seen(tree.files.size(), kUnseen);
  const auto same_file = [&](const NodeFile& walked, std::size_t m) {
    return files[m].dir == to_memo[walked.dir] && files[m].name == walked.name;
  };
  std::size_t next = 0;  // the memo file the merge expects
  for (std::size_t k = 0; k < tree.files.size(); ++k) {
    const NodeFile& walked = tree.files[k];
    if (to_memo[walked.dir] == kNoDir) continue;
    const std::size_t end = std::min(files.size(), next + kLookAhead);
    for (std::size_t m = next; m < end; ++m) {
      if (!same_file(walked, m)) continue;
      seen[k] = static_cast<std::int32_t>(m);
      next = m + 1;  // memo files stepped over are matched by no later file
      break;
    }
  }
  return seen;
}

}  // namespace lorewood
