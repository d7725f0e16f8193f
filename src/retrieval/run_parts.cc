/*
 * Starts parts 1 to parts-1 on threads, runs part 0 and any part whose thread could not start on
 * the caller, then joins. Each part's exception goes into its own slot.
 */
#include "retrieval/run_parts.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace lorewood {

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& run_part) {
  std::vector<std::exception_ptr> failures(parts);
  auto guarded_part = [&](std::size_t part) {
    try {
      run_part(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  // With parts == 0 nothing runs.
  threads.reserve(parts > 0 ? parts - 1 : 0);
  std::size_t part = 1;
  try {
    for (; part < parts; ++part) threads.emplace_back(guarded_part, part);
  } catch (const std::system_error&) {
    // No thread for this part and the rest: they run here below.
  }
  if (parts > 0) guarded_part(0);
  for (std::size_t rest = part; rest < parts; ++rest) guarded_part(rest);
  for (std::thread& thread : threads) thread.join();
  // Only the lowest-numbered failure is rethrown; later ones are dropped.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lorewood
