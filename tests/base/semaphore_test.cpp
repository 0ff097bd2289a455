// The async semaphore: a bound on holders, first come first served, and
// waiters that leave the queue when stopped.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/semaphore.hpp"
#include "base/wait.hpp"
#include "support/latch.hpp"

namespace tov {
namespace {

using namespace std::chrono_literals;

struct Watch {
  std::mutex mutex;
  std::vector<int> order; // who got a permit, in turn
  std::atomic<int> holding{0};
  std::atomic<int> peak{0};
};

Task<void> hold_a_while(AsyncSemaphore& semaphore, Watch& watch, int who) {
  auto permit = co_await semaphore.acquire(CancelToken());
  EXPECT_TRUE(permit);
  {
    std::lock_guard lock(watch.mutex);
    watch.order.push_back(who);
  }
  int now = ++watch.holding;
  int peak = watch.peak.load();
  while (now > peak && !watch.peak.compare_exchange_weak(peak, now)) {
  }
  co_await sleep(30ms, CancelToken());
  --watch.holding;
}

// Starts six holders, each queued before the next arrives.
void run_holders(Runtime& runtime, AsyncSemaphore& semaphore, Watch& watch) {
  std::vector<JoinHandle<void>> tasks;
  for (int who = 0; who < 6; ++who) {
    tasks.push_back(runtime.spawn(hold_a_while(semaphore, watch, who)));
    // Arrived: holding (or done) or queued.
    test::wait_until([&] {
      std::lock_guard lock(watch.mutex);
      return watch.order.size() + semaphore.waiting() == std::size_t(who) + 1;
    });
  }
  for (auto& task : tasks)
    ASSERT_TRUE(task.join());
}

TEST(SemaphoreTest, NoMoreHoldersThanPermits) {
  auto runtime = Runtime::create().value();
  AsyncSemaphore semaphore(2);
  Watch watch;
  run_holders(*runtime, semaphore, watch);
  EXPECT_EQ(watch.peak.load(), 2);
  EXPECT_EQ(watch.order.size(), 6u);
  EXPECT_EQ(semaphore.available(), 2u);
}

TEST(SemaphoreTest, WaitersAreServedInArrivalOrder) {
  auto runtime = Runtime::create().value();
  AsyncSemaphore semaphore(1);
  Watch watch;
  run_holders(*runtime, semaphore, watch);
  EXPECT_EQ(watch.peak.load(), 1);
  EXPECT_EQ(watch.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(SemaphoreTest, AStoppedWaiterLeavesTheQueueAndLosesNoPermit) {
  auto runtime = Runtime::create().value();
  AsyncSemaphore semaphore(1);
  auto result = runtime->block_on([](AsyncSemaphore& semaphore) -> Task<bool> {
    auto first = co_await semaphore.acquire(CancelToken());
    EXPECT_TRUE(first);
    CancelToken stop;
    std::thread([stop, &semaphore] {
      test::wait_until([&] { return semaphore.waiting() == 1; }); // the second waits
      stop.stop();
    }).detach();
    auto started = std::chrono::steady_clock::now();
    auto second = co_await semaphore.acquire(stop);
    EXPECT_FALSE(second);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(semaphore.waiting(), 0u);
    first->release();
    auto third = co_await semaphore.acquire(CancelToken());
    co_return third.has_value();
  }(semaphore));
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_EQ(semaphore.available(), 1u);
}

} // namespace
} // namespace tov
