// The thread helper: every part runs once, on a thread or, when none can be
// started, on the caller; a failure comes back to the caller after all parts.
#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"

namespace lorewood::platform {
namespace {

struct PartRuns {
  std::vector<int> runs;
  std::set<std::thread::id> threads;
};

PartRuns run_recording(std::size_t parts) {
  PartRuns run;
  run.runs.assign(parts, 0);
  std::mutex mutex;
  run_parts(parts, [&](std::size_t part) {
    std::lock_guard lock(mutex);
    ++run.runs[part];
    run.threads.insert(std::this_thread::get_id());
  });
  return run;
}

class Parallel : public ::testing::Test {
 protected:
  void TearDown() override { set_thread_start_injector({}); }
};

TEST_F(Parallel, EveryPartRunsOnceOnItsOwnThread) {
  const PartRuns run = run_recording(4);
  EXPECT_EQ(run.runs, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(run.threads.size(), 4u);
  EXPECT_TRUE(run.threads.contains(std::this_thread::get_id())) << "part 0 is the caller's";
  run_parts(0, [](std::size_t) { FAIL() << "no part to run"; });
}

// The second start fails: parts 2 and 3 run on the caller after part 0.
TEST_F(Parallel, PartsWhoseThreadCannotStartRunOnTheCaller) {
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(allowed);
    int starts = 0;
    set_thread_start_injector([&] { return ++starts > allowed; });
    const PartRuns run = run_recording(4);
    EXPECT_EQ(run.runs, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(run.threads.size(), static_cast<std::size_t>(1 + allowed));
  }
}

TEST_F(Parallel, AFailureIsRethrownOnceEveryPartHasEnded) {
  std::atomic<int> finished{0};
  auto part = [&](std::size_t k) {
    if (k == 0) throw std::bad_alloc();  // the caller's part fails first
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
    if (k == 2) throw std::runtime_error("part 2");
  };
  EXPECT_THROW(run_parts(3, part), std::bad_alloc);
  EXPECT_EQ(finished.load(), 2) << "no thread is left running (or unjoined)";
}

TEST_F(Parallel, UsefulThreadsGrowWithTheWork) {
  EXPECT_EQ(useful_threads(0, 256), 1u);
  EXPECT_EQ(useful_threads(255, 256), 1u);
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(useful_threads(1 << 20, 256), std::min<std::size_t>(processors, 8));
  EXPECT_EQ(useful_threads(1 << 20, 256, 1), 1u);
}

}  // namespace
}  // namespace lorewood::platform
