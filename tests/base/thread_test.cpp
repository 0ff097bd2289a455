// Threads started with a name and a stack size: what the new thread sees of
// itself, the system's refusal as an error, and what becomes of a handle.

#include "base/thread.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <pthread.h>

#include <gtest/gtest.h>

namespace tov {
namespace {

constexpr std::size_t MiB = 1024 * 1024;

struct Self {
  std::string name;
  std::size_t stack = 0;
};

Self look_at_self() {
  Self self;
  char name[16] = {};
  (void)::pthread_getname_np(::pthread_self(), name, sizeof name);
  self.name = name;
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
    (void)::pthread_attr_getstacksize(&attr, &self.stack);
    ::pthread_attr_destroy(&attr);
  }
  return self;
}

TEST(StartThread, TheThreadHasItsNameAndStackFromTheStart) {
  char starter[16] = {};
  ASSERT_EQ(::pthread_getname_np(::pthread_self(), starter, sizeof starter), 0);
  struct Case {
    ThreadOptions options;
    std::string name;
    std::size_t stack;
  } cases[] = {
      {{.name = "extract"}, "extract", 2 * MiB},
      {{}, starter, 2 * MiB}, // unnamed: the system shows the starter's name
      {{.name = "a-name-longer-than-fifteen"}, "a-name-longer-t", 2 * MiB},
      // More than a thread gets by default (8 MiB): the size asked is used.
      {{.name = "big", .stack_bytes = 12 * MiB}, "big", 12 * MiB},
  };
  for (auto& c : cases) {
    std::promise<Self> seen;
    auto answer = seen.get_future();
    auto thread = start_thread(c.options, [&seen] { seen.set_value(look_at_self()); });
    ASSERT_TRUE(thread) << thread.error().message();
    Self self = answer.get();
    EXPECT_EQ(self.name, c.name) << c.options.name;
    // At least the size asked: the system may hand over a larger stack it
    // kept from a thread that ended.
    EXPECT_GE(self.stack, c.stack) << c.options.name;
    EXPECT_LT(self.stack, c.stack + 8 * MiB) << c.options.name;
  }
}

TEST(StartThread, ARefusedStackSizeIsTheSystemsReasonAndRunsNothing) {
  bool ran = false;
  auto thread = start_thread({.name = "tiny", .stack_bytes = 1}, [&ran] { ran = true; });
  ASSERT_FALSE(thread);
  EXPECT_EQ(thread.error().code(), EINVAL);
  EXPECT_NE(thread.error().message().find(std::strerror(EINVAL)), std::string::npos)
      << thread.error().message();
  EXPECT_FALSE(ran);
}

TEST(StartThread, AHandleJoinsWhenDroppedUnlessLetGo) {
  std::atomic<bool> ended{false};
  {
    auto thread = start_thread({}, [&ended] { ended.store(true); });
    ASSERT_TRUE(thread);
    Thread moved = std::move(*thread);
    EXPECT_FALSE(thread->joinable());
    EXPECT_TRUE(moved.joinable());
  }
  EXPECT_TRUE(ended.load()) << "dropping the handle waited for the thread";

  // A thread let go runs on; the test waits for its latch, not its handle.
  std::promise<void> go;
  std::promise<void> done;
  auto finished = done.get_future();
  auto alone = start_thread({.name = "alone"}, [gate = go.get_future(), done = std::move(done)]() mutable {
    gate.wait();
    done.set_value();
  });
  ASSERT_TRUE(alone);
  alone->detach();
  EXPECT_FALSE(alone->joinable());
  go.set_value();
  finished.wait();
}

TEST(StartThread, TheRefusalSwitchRefusesThatNameOnlyWhileItLives) {
  {
    RefuseThreads refused("a name longer than fifteen bytes");
    auto named = start_thread({.name = "a name longer than fifteen bytes"}, [] {});
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().code(), EAGAIN);
    auto other = start_thread({.name = "other"}, [] {});
    EXPECT_TRUE(other) << "another name still starts";
  }
  EXPECT_TRUE(start_thread({.name = "a name longer than fifteen bytes"}, [] {}));
}

TEST(StartThread, AStoppableThreadIsAskedToStopWhenDropped) {
  std::atomic<bool> saw_stop{false};
  {
    auto thread = start_stoppable_thread({.name = "stoppable"}, [&saw_stop](std::stop_token stop) {
      while (!stop.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      saw_stop.store(true);
    });
    ASSERT_TRUE(thread) << thread.error().message();
  }
  EXPECT_TRUE(saw_stop.load()) << "dropping the handle asked and waited";
}

} // namespace
} // namespace tov
