/*
 * Lists the nodes of a graph index whose file was modified strictly after a given Unix time,
 * newest first, with ties ordered by id ascending. An EntryWalk splits the entries into parts.
 * Each part gets its own modification-time reader and its own result list, which join_parts merges
 * before the sort. Entries whose reader yields no time are left out.
 */
#include "query/change_feed.h"

#include <algorithm>

#include "error/display_path.h"
#include "index/entry_walk.h"
#include "query/modified_time.h"

namespace lorewood {

namespace {

// Points into the index, so it is only valid while the index lives. It is used only inside
// changed_since.
struct Changed {
  const std::string* id;
  const NodeIndexEntry* entry;
  std::int64_t modified;
};

}  // namespace

std::vector<GraphChange> changed_since(const GraphIndex& index, std::int64_t since_unix) {
  const EntryWalk walk(index);
  std::vector<std::vector<Changed>> found(walk.parts());
  std::vector<ModifiedTimeReader> modified_time =
      modified_time_readers(index.root_path(), walk.parts());
  walk.for_each_in_parts(
      0, [&](std::size_t part, const std::string& id, const NodeIndexEntry& entry) {
        std::optional<std::int64_t> modified = modified_time[part](entry.relative_path);
        // A time equal to since_unix is not a change.
        if (modified && *modified > since_unix)
          found[part].push_back(Changed{&id, &entry, *modified});
      });
  std::vector<Changed> changed = join_parts(found);
  std::sort(changed.begin(), changed.end(), [](const Changed& a, const Changed& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return *a.id < *b.id;
  });
  std::vector<GraphChange> feed;
  feed.reserve(changed.size());
  for (const Changed& c : changed)
    feed.push_back(GraphChange{*c.id, display_path(c.entry->relative_path), c.modified});
  return feed;
}

}  // namespace lorewood
