#include "query/modified_time.h"

#include <climits>

#include "platform/contained_path.h"
#include "platform/file_system.h"

namespace lorewood {

namespace {

// The platform gives the seconds field of the time (rounded down), so any
// moment before the epoch, even a fraction of a second, comes back negative.
std::optional<std::int64_t> since_epoch(std::optional<long long> seconds) {
  if (!seconds || *seconds < 0) return std::nullopt;
  return static_cast<std::int64_t>(*seconds);
}

// A path too long for one system call is examined one directory at a time.
bool too_long(const std::filesystem::path& relative) {
  return relative.native().size() >= PATH_MAX / 2;
}

std::optional<std::int64_t> modified_unix_under(const std::filesystem::path& root,
                                                const std::filesystem::path& relative) {
  auto info = platform::stat_under(root, relative, platform::Links::Follow);
  return info ? since_epoch(info->modified_unix) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> modified_unix(const std::filesystem::path& root,
                                          const std::filesystem::path& relative) {
  if (too_long(relative)) return modified_unix_under(root, relative);
  return since_epoch(platform::modified_unix(root / relative));
}

std::optional<std::int64_t> ModifiedTimeReader::operator()(const std::filesystem::path& relative) {
  if (too_long(relative)) return modified_unix(root_, relative);
  return since_epoch(times_(relative.native()));
}

std::vector<ModifiedTimeReader> modified_time_readers(const std::filesystem::path& root,
                                                      std::size_t parts) {
  std::vector<ModifiedTimeReader> readers;
  readers.reserve(parts);
  for (std::size_t part = 0; part < parts; ++part) readers.emplace_back(root);
  return readers;
}

}  // namespace lorewood
