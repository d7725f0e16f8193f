/*
 * Ranks candidate link targets by splitting each path on "/" into its folders, counting the
 * folders that differ after the longest shared leading run, and breaking ties by path length and
 * then byte order.
 */
#include "graph/links/nearest_path.h"

#include <vector>

namespace lorewood {
namespace {

// The folders of a relative path: every component but the last, "." and empty
// ones dropped.
std::vector<std::string_view> folders_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    // The text after the last slash is the file name and is never added, so "a/b.md" has one
    // folder and "b.md" has none.
    if (slash == std::string_view::npos) break;
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::size_t folder_distance(std::string_view from, std::string_view to) {
  const std::vector<std::string_view> a = folders_of(from);
  const std::vector<std::string_view> b = folders_of(to);
  std::size_t shared = 0;
  while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
  // From notes/daily/today.md (notes, daily) to archive/2020/plan.md (archive, 2020): nothing is
  // shared, so 2 + 2 = 4.
  return (a.size() - shared) + (b.size() - shared);
}

bool prefer_path(std::string_view from, std::string_view a, std::string_view b) {
  const std::size_t da = folder_distance(from, a), db = folder_distance(from, b);
  if (da != db) return da < db;
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace lorewood
