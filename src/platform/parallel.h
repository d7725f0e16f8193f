// The one helper that fans work out to threads.
//
//   std::vector<Hits> hits(parts);
//   platform::run_parts(parts, [&](std::size_t part) { hits[part] = search(part); });
//
//   // A pool pulling work items: each part loops until the items run out.
//   std::atomic<std::size_t> next{0};
//   platform::run_parts(platform::useful_threads(items, 256), [&](std::size_t) {
//     for (std::size_t k; (k = next.fetch_add(1)) < items;) work(k);
//   });
//
// Part 0 runs on the calling thread, every other part on a thread of its own.
// When a thread cannot be started (a resource limit, or the test injector of
// fault_injection.h), its part and the parts after it run on the calling
// thread instead, after part 0: the work is done all the same, only with less
// parallelism. An exception thrown by a part never reaches a thread's top
// (which would end the process): it is kept, every thread is joined, and the
// first exception (in part order) is rethrown on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

namespace lorewood::platform {

// Runs run_part(part) for every part in [0, parts), as described above.
// Returns when every part has finished.
void run_parts(std::size_t parts, const std::function<void(std::size_t part)>& run_part);

// How many threads are worth starting for `items` items when one thread
// should get at least `items_per_thread` of them: at least 1, at most one per
// processor and at most `max_threads`.
std::size_t useful_threads(std::size_t items, std::size_t items_per_thread,
                           std::size_t max_threads = 8);

}  // namespace lorewood::platform
