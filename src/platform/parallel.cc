#include "platform/parallel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"

namespace lorewood::platform {
namespace {

// Joins every started thread when it goes out of scope, on every path, so no
// joinable thread is ever destroyed.
class ThreadGroup {
 public:
  ~ThreadGroup() {
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts `body` on a new thread; false when no thread could be started.
  bool start(const std::function<void()>& body) noexcept {
    try {
      if (injected_thread_start_failure()) return false;
      threads_.reserve(threads_.size() + 1);
      threads_.emplace_back(body);
      return true;
    } catch (...) {
      // std::system_error (no thread), std::bad_alloc, or an injector's own.
      return false;
    }
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& run_part) {
  if (parts == 0) return;
  std::vector<std::exception_ptr> failures(parts);
  auto guarded = [&](std::size_t part) noexcept {
    try {
      run_part(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  {
    ThreadGroup group;
    std::size_t started = 1;
    while (started < parts && group.start([&guarded, started] { guarded(started); })) ++started;
    guarded(0);
    for (std::size_t part = started; part < parts; ++part) guarded(part);
  }  // every thread joined here
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

std::size_t useful_threads(std::size_t items, std::size_t items_per_thread,
                           std::size_t max_threads) {
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = items / std::max<std::size_t>(items_per_thread, 1) + 1;
  return std::max<std::size_t>(1, std::min({processors, wanted, max_threads}));
}

}  // namespace lorewood::platform
