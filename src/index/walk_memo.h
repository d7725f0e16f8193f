// WalkMemo: what a refresh saw of the tree, so that the next one can tell an
// unchanged file from its stat alone, without looking its path up in the maps.
//
//   std::vector<std::int32_t> seen = memo->match(tree);   // per walked file
//   if (seen[k] != WalkMemo::kUnseen && memo->held[seen[k]])
//     ... memo->stamps[seen[k]] is the stamp of the entry that file holds
//
// A memo describes the maps of one version (GraphIndex::Maps::version): any
// change to the maps makes it stale, and a refresh then looks every path up.
// Walks of an unchanged tree list its files in the same order, so matching a
// new walk against the memo is a merge of two lists, with a short look-ahead
// to step over files that came or went.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/file_stamp.h"
#include "index/tree_walk.h"

namespace lorewood {

struct WalkMemo {
  static constexpr std::int32_t kUnseen = -1;

  std::uint64_t maps_version = 0;
  std::vector<std::string> dirs;   // each directory's path relative to the root
  std::vector<NodeFile> files;     // in walk order
  std::vector<FileStamp> stamps;   // the stamp of the entry each file holds
  std::vector<std::uint8_t> held;  // 1: the file holds an entry
  // Every indexed path is among the files that hold an entry.
  bool covers_every_entry = false;

  // For each file of `tree`, the index of the same file (same directory path,
  // same name) in `files`, or kUnseen. Each memo file matches at most once.
  std::vector<std::int32_t> match(const NodeTree& tree) const;
};

}  // namespace lorewood
