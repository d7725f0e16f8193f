// Full scan of the graph root. The walk lists the tree; files are then read
// and parsed on a few threads (the cost of an open is reading and parsing
// every file), then inserted one by one in walk order, so the result, and the
// first error reported, are exactly those of a sequential scan.
#include <algorithm>
#include <atomic>
#include <optional>

#include <malloc.h>

#include "index/entry_reader.h"
#include "index/graph_index.h"
#include "index/scan_policy.h"
#include "index/stale_temp_files.h"
#include "index/tree_walk.h"
#include "platform/directory_tree.h"
#include "platform/parallel.h"

namespace lorewood {
namespace {

constexpr std::size_t kFilesPerThread = 256;
// Files a thread takes at a time: neighbours in walk order mostly share a
// directory, which the thread's cursor then opens once.
constexpr std::size_t kFilesPerChunk = 32;

using Prepared = std::optional<Result<NodeIndexEntry>>;

std::vector<std::filesystem::path> relative_paths(const NodeTree& tree) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(tree.files.size());
  for (const NodeFile& file : tree.files) paths.push_back(tree.relative_path(file));
  return paths;
}

}  // namespace

Status GraphIndex::insert_in_walk_order(
    std::vector<Prepared>& prepared,
    const std::function<Result<NodeIndexEntry>(std::size_t)>& prepare) {
  for (std::size_t k = 0; k < prepared.size(); ++k) {
    // A slot left empty after a failure elsewhere is prepared now, in order.
    if (!prepared[k]) prepared[k].emplace(prepare(k));
    Result<NodeIndexEntry>& entry = *prepared[k];
    if (!entry) return fail(std::move(entry.error()));
    LW_RETURN_IF_ERROR(insert_prepared(std::move(*entry), /*update_derived=*/false));
    prepared[k].reset();
  }
  return {};
}

Status GraphIndex::rescan() { return scan(/*remove_stale_temp_files=*/false); }

Status GraphIndex::scan(bool remove_stale_temp_files) {
  maps_ = CopyOnWrite<Maps>();  // a copy of the index keeps the old maps
  const std::int64_t started_ns = realtime_now_ns();
  // A root that cannot be opened any more scans as empty, like an unreadable
  // directory anywhere in the tree.
  auto root = platform::Directory::open(root_path_);
  if (!root) {
    own_maps().derived.rebuild(entries());
    return {};
  }
  std::vector<std::filesystem::path> attachments;
  const NodeTree tree = walk_node_tree(*root, walk_filter(options_, &attachments),
                                       {.find_stale_temp_files = remove_stale_temp_files});
  if (remove_stale_temp_files) discard_stale_temp_files(*root, tree);
  const std::size_t count = tree.files.size();
  own_maps().entries.reserve(count);
  own_maps().paths.reserve(count);

  std::vector<Prepared> prepared(count);
  std::atomic<std::size_t> next{0};
  // Workers stop early once any file failed: only the entries before the first
  // failure in walk order are inserted, and that failure is reported. When
  // failures are skipped, every file is prepared.
  const bool skip_invalid = options_.on_invalid == InvalidFiles::Skip;
  std::atomic<bool> failed{false};
  platform::run_parts(platform::useful_threads(count, kFilesPerThread), [&](std::size_t) {
    EntryReader read(root_path_, *root, tree, options_, started_ns);
    for (;;) {
      const std::size_t begin = next.fetch_add(kFilesPerChunk, std::memory_order_relaxed);
      for (std::size_t k = begin; k < std::min(count, begin + kFilesPerChunk); ++k) {
        if (failed.load(std::memory_order_relaxed)) return;
        prepared[k].emplace(read(k));
        if (!*prepared[k] && !skip_invalid) failed.store(true, std::memory_order_relaxed);
      }
      if (begin >= count) return;
    }
  });

  set_attachments(attachments);
  Status inserted = {};
  if (skip_invalid) {
    insert_skipping_invalid(relative_paths(tree), prepared);
  } else {
    EntryReader read_in_order(root_path_, *root, tree, options_, started_ns);
    inserted = insert_in_walk_order(prepared, std::ref(read_in_order));
  }
  // Whatever was inserted, failure or not, is what the derived structures hold.
  own_maps().derived.rebuild(entries());
  if (!inserted) return inserted;
  // The scan freed one file buffer per node; hand that memory back.
  ::malloc_trim(0);
  return {};
}

}  // namespace lorewood
