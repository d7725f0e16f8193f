/*
 * Reads the realtime clock, the clock that file times use, as a single count of nanoseconds since
 * the epoch.
 */
#include "index/file_stamp.h"

#include <ctime>

namespace lorewood {

std::int64_t realtime_now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return static_cast<std::int64_t>(now.tv_sec) * kPerSecond + now.tv_nsec;
}

}  // namespace lorewood
