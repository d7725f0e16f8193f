#include "platform/fault_injection.h"

#include "platform/fault_injection_active.h"

#include <atomic>
#include <mutex>

namespace lorewood::platform {
namespace {

// The injector is read on every file-system operation; the flag spares the
// lock (and the copy of the function) when no test has set one.
struct Injectors {
  std::mutex mutex;
  std::atomic<bool> any{false};
  FaultInjector fault;
  ThreadStartInjector thread_start;
};

Injectors& injectors() {
  static Injectors value;
  return value;
}

void refresh_flag(Injectors& all) {
  all.any.store(static_cast<bool>(all.fault) || static_cast<bool>(all.thread_start),
                std::memory_order_release);
}

}  // namespace

bool fault_injection_active() { return injectors().any.load(std::memory_order_acquire); }

void set_fault_injector(FaultInjector injector) {
  Injectors& all = injectors();
  std::lock_guard lock(all.mutex);
  all.fault = std::move(injector);
  refresh_flag(all);
}

int injected_fault(FsOp op, const std::filesystem::path& path) {
  Injectors& all = injectors();
  if (!all.any.load(std::memory_order_acquire)) return 0;
  FaultInjector fault;
  {
    std::lock_guard lock(all.mutex);
    fault = all.fault;
  }
  // Called unlocked: an injector may itself use the seam, or throw.
  return fault ? fault(op, path) : 0;
}

void set_thread_start_injector(ThreadStartInjector injector) {
  Injectors& all = injectors();
  std::lock_guard lock(all.mutex);
  all.thread_start = std::move(injector);
  refresh_flag(all);
}

bool injected_thread_start_failure() {
  Injectors& all = injectors();
  if (!all.any.load(std::memory_order_acquire)) return false;
  ThreadStartInjector start;
  {
    std::lock_guard lock(all.mutex);
    start = all.thread_start;
  }
  return start && start();
}

}  // namespace lorewood::platform
