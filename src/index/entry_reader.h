// EntryReader: reads the node files of a walked tree into index entries, as
// the index options say, each stamped with the stat of the opened file.
//
//   NodeTree tree = walk_node_tree(root, walk_filter(options, nullptr));
//   EntryReader read(root_path, root, tree, options, realtime_now_ns());
//   Result<NodeIndexEntry> entry = read(k);          // tree.files[k]
//
// One reader per thread: it keeps a directory cursor (platform/directory_tree.h),
// so files read in walk order open each directory once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "index/graph_index.h"
#include "index/tree_walk.h"
#include "platform/directory_tree.h"

namespace lorewood {

class EntryReader {
 public:
  // `started_ns`: when the pass that reads began (see FileStamp::of). Every
  // argument must outlive the reader.
  EntryReader(const std::filesystem::path& root_path, const platform::Directory& root,
              const NodeTree& tree, const IndexOptions& options, std::int64_t started_ns)
      : root_path_(root_path),
        tree_(tree),
        options_(options),
        started_ns_(started_ns),
        cursor_(root, tree.dirs) {}

  // The entry of tree.files[k]: NodeRead when it cannot be read, NodeParse
  // when it is not a valid node file.
  Result<NodeIndexEntry> operator()(std::size_t k);

 private:
  const std::filesystem::path& root_path_;
  const NodeTree& tree_;
  const IndexOptions& options_;
  std::int64_t started_ns_;
  platform::DirectoryCursor cursor_;
};

}  // namespace lorewood
