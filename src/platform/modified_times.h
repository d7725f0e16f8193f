// ModifiedTimes: the modification times of many files under one root, each
// read with one cheap system call.
//
//   ModifiedTimes times(root_path);                  // one per thread
//   std::optional<long long> t = times("notes/a.md");
//
// Each file is examined relative to a descriptor of its own directory, opened
// at the first file met there and held for the reader's life, with statx
// asking for the modification time alone: the system resolves one name per
// file and fills nothing else. Links are followed all the way, as a stat of
// root/relative follows them. A directory that cannot be opened (gone, no
// permission) leaves the stat to the root's descriptor with the whole path;
// a root that cannot be opened leaves it to the joined path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/seeded_hash.h"

namespace lorewood::platform {

class ModifiedTimes {
 public:
  explicit ModifiedTimes(std::filesystem::path root);

  // The modification time of root/relative in whole seconds since the epoch
  // (rounded down, so a moment before the epoch is negative); nullopt when
  // the file cannot be examined. Not safe to call from several threads at
  // once (it keeps descriptors): take one reader per thread.
  std::optional<long long> operator()(std::string_view relative);

 private:
  // The held directory `parent` (relative to the root), opened on first use;
  // null when it cannot be opened.
  const Directory* directory(std::string_view parent);

  std::filesystem::path root_;
  std::optional<Directory> root_dir_;
  TextMap<std::optional<Directory>> dirs_;
};

}  // namespace lorewood::platform
