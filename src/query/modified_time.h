// A node file's modification time, read from the file system when asked.
//
//   std::optional<std::int64_t> t = modified_unix(index.root_path(), entry.relative_path);
//
// The index stores no times; the change feed and the searches call this for
// the entries whose results need a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "platform/modified_times.h"

namespace lorewood {

// Whole seconds since the Unix epoch of root/relative (following symbolic
// links; the fraction of a second dropped). Absent, never an error, when the
// file cannot be examined or its time lies before the epoch.
std::optional<std::int64_t> modified_unix(const std::filesystem::path& root,
                                          const std::filesystem::path& relative);

// The same times for many files under one root, each read relative to a
// descriptor of its directory (platform/modified_times.h), falling back to the
// joined path when a directory cannot be opened (for example without read
// permission). One reader per thread: it holds descriptors.
class ModifiedTimeReader {
 public:
  // `root` must outlive the reader.
  explicit ModifiedTimeReader(const std::filesystem::path& root) : root_(root), times_(root) {}

  // modified_unix(root, relative).
  std::optional<std::int64_t> operator()(const std::filesystem::path& relative);

 private:
  const std::filesystem::path& root_;
  platform::ModifiedTimes times_;
};

// One reader per part of a walk in parts (see index/entry_walk.h).
std::vector<ModifiedTimeReader> modified_time_readers(const std::filesystem::path& root,
                                                      std::size_t parts);

}  // namespace lorewood
