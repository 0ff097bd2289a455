// The task set: endings collected in the order tasks end, panics told apart,
// a kept wake, and the abort that dropping the set sends its tasks.

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/task_set.hpp"
#include "base/wait.hpp"
#include "support/latch.hpp"

namespace tov {
namespace {

using namespace std::chrono_literals;
using Set = TaskSet<int>;

class TaskSetTest : public ::testing::Test {
protected:
  std::unique_ptr<Runtime> runtime = Runtime::create().value();
};

Task<int> after(std::chrono::milliseconds delay, int value) {
  auto slept = co_await sleep(delay, CancelToken());
  (void)slept;
  co_return value;
}

Task<int> throws() {
  co_await sleep(1ms, CancelToken());
  throw std::runtime_error("boom");
}

// Waits on the set's abort token; counts its ending.
Task<int> until_aborted(CancelToken abort, std::shared_ptr<std::atomic<int>> ended) {
  auto slept = co_await sleep(1h, abort);
  ++*ended;
  co_return slept ? 0 : -1;
}

TEST_F(TaskSetTest, CollectsEndingsInTheOrderTasksEnd) {
  auto order = runtime->block_on([](Runtime& rt) -> Task<std::vector<int>> {
    Set set(rt, CancelToken());
    set.spawn(after(150ms, 3));
    set.spawn(after(10ms, 1));
    set.spawn(after(80ms, 2));
    std::vector<int> seen;
    for (;;) {
      auto next = co_await set.next();
      if (next.kind == Set::Next::Kind::empty)
        break;
      EXPECT_EQ(next.kind, Set::Next::Kind::ended);
      seen.push_back(next.result->value());
    }
    EXPECT_EQ(set.size(), 0u);
    co_return seen;
  }(*runtime));
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskSetTest, APanicIsToldApartFromAResult) {
  auto kind = runtime->block_on([](Runtime& rt) -> Task<WaitErrorKind> {
    Set set(rt, CancelToken());
    set.spawn(throws());
    auto next = co_await set.next();
    EXPECT_FALSE(*next.result);
    EXPECT_EQ(next.result->error().detail(), "boom");
    co_return next.result->error().kind();
  }(*runtime));
  ASSERT_TRUE(kind);
  EXPECT_EQ(*kind, WaitErrorKind::panicked);
}

TEST_F(TaskSetTest, AWakeEndsAWaitAndIsKeptWhenNobodyWaits) {
  auto kinds = runtime->block_on([](Runtime& rt) -> Task<std::vector<Set::Next::Kind>> {
    Set set(rt, CancelToken());
    CancelToken finish; // the task ends once both wakes are seen
    set.spawn(until_aborted(finish, std::make_shared<std::atomic<int>>(0)));
    auto wake = set.waker();
    wake(); // before anyone waits: kept
    std::vector<Set::Next::Kind> kinds;
    kinds.push_back((co_await set.next()).kind);
    std::thread([wake] {
      // Meant to find the set waiting, which has no sign to wait for; a
      // wake that comes sooner is kept and gives the same answer.
      std::this_thread::sleep_for(20ms);
      wake();
    }).detach();
    kinds.push_back((co_await set.next()).kind);
    finish.stop();
    kinds.push_back((co_await set.next()).kind);
    kinds.push_back((co_await set.next()).kind);
    co_return kinds;
  }(*runtime));
  ASSERT_TRUE(kinds);
  using K = Set::Next::Kind;
  EXPECT_EQ(*kinds, (std::vector<K>{K::woken, K::woken, K::ended, K::empty}));
}

TEST_F(TaskSetTest, DroppingTheSetAbortsItsTasks) {
  auto ended = std::make_shared<std::atomic<int>>(0);
  CancelToken abort;
  auto started = std::chrono::steady_clock::now();
  auto done = runtime->block_on([](Runtime& rt, CancelToken abort, auto ended) -> Task<void> {
    Set set(rt, abort);
    for (int i = 0; i < 4; ++i)
      set.spawn(until_aborted(abort, ended));
    co_await sleep(20ms, CancelToken());
  }(*runtime, abort, ended));
  ASSERT_TRUE(done);
  EXPECT_TRUE(abort.stopped());
  test::wait_until([&] { return ended->load() >= 4; }, 5s);
  EXPECT_EQ(ended->load(), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

} // namespace
} // namespace tov
