#include "base/cancel.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tov {
namespace {

using namespace std::chrono_literals;

TEST(CancelToken, StopRunsEachCallbackOnceInOrder) {
  CancelToken token;
  std::vector<int> calls;
  Registration first = token.on_stop([&] { calls.push_back(1); });
  Registration second = token.on_stop([&] { calls.push_back(2); });
  Registration dropped = token.on_stop([&] { calls.push_back(3); });
  dropped.reset();
  EXPECT_TRUE(first.active());
  EXPECT_FALSE(token.stopped());

  token.stop();
  token.stop();
  EXPECT_TRUE(token.stopped());
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_FALSE(first.active());
}

TEST(CancelToken, CopiesAreTheSameToken) {
  CancelToken token;
  CancelToken copy = token;
  EXPECT_EQ(copy, token);
  EXPECT_NE(token.child(), token);
  copy.stop();
  EXPECT_TRUE(token.stopped());
}

TEST(CancelToken, RegisteringOnAStoppedTokenRunsAtOnceOnThisThread) {
  CancelToken token;
  token.stop();
  std::thread::id ran_on;
  int runs = 0;
  Registration registration = token.on_stop([&] {
    ++runs;
    ran_on = std::this_thread::get_id();
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(registration.active());
  token.stop();
  EXPECT_EQ(runs, 1);
}

TEST(CancelToken, ParentStopReachesEveryDescendantButNotTheOtherWay) {
  CancelToken root;
  CancelToken child = root.child();
  CancelToken grandchild = child.child();
  CancelToken sibling = root.child();
  int grandchild_runs = 0;
  Registration registration = grandchild.on_stop([&] { ++grandchild_runs; });

  grandchild.child().stop(); // a stopped leaf stops nothing above it
  EXPECT_FALSE(grandchild.stopped());

  sibling.stop();
  EXPECT_FALSE(root.stopped());
  EXPECT_FALSE(child.stopped());

  root.stop();
  EXPECT_TRUE(child.stopped());
  EXPECT_TRUE(grandchild.stopped());
  EXPECT_EQ(grandchild_runs, 1);
}

TEST(CancelToken, ChildrenMadeAfterTheStopAreBornStopped) {
  CancelToken root;
  CancelToken child = root.child();
  root.stop();
  EXPECT_TRUE(root.child().stopped());
  EXPECT_TRUE(child.child().stopped());
}

TEST(CancelToken, ADroppedChildIsNoLongerStoppedThroughItsParent) {
  CancelToken root;
  int runs = 0;
  {
    CancelToken child = root.child();
    Registration registration = child.on_stop([&] { ++runs; });
  }
  for (int i = 0; i < 1000; ++i)
    (void)root.child();
  root.stop();
  EXPECT_EQ(runs, 0);
}

TEST(CancelToken, UnregisteringWaitsForACallbackRunningElsewhere) {
  CancelToken token;
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  auto state = std::make_unique<std::atomic<int>>(0);
  auto registration = std::make_unique<Registration>(token.on_stop([&, released] {
    entered.set_value();
    released.wait();
    state->store(1); // the callback touches state owned by the unregistering side
  }));

  std::thread stopper([&] { token.stop(); });
  entered.get_future().wait();
  std::atomic<bool> reset_done{false};
  int seen_after_reset = -1;
  std::thread unregisterer([&] {
    registration->reset();
    seen_after_reset = state->load();
    reset_done = true;
  });
  // A reset that wrongly returned would do so at once; a while of not
  // returning is all a test can see. The pause is the point.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(reset_done.load()) << "reset returned while the callback was still running";
  release.set_value();
  unregisterer.join();
  stopper.join();
  EXPECT_EQ(seen_after_reset, 1);
  state.reset(); // freed right after the reset, as a real owner would
}

TEST(CancelToken, ACallbackMayDropItsOwnRegistration) {
  CancelToken token;
  std::optional<Registration> registration;
  int runs = 0;
  registration.emplace(token.on_stop([&] {
    ++runs;
    registration.reset(); // would deadlock if it waited for itself
  }));
  token.stop();
  EXPECT_EQ(runs, 1);
}

TEST(CancelToken, ACallbackMayRegisterAndStopOnTheSameToken) {
  CancelToken token;
  int inner_runs = 0;
  Registration inner;
  Registration outer = token.on_stop([&] {
    token.stop(); // already stopping: returns at once
    inner = token.on_stop([&] { ++inner_runs; });
  });
  token.stop();
  EXPECT_EQ(inner_runs, 1);
}

// Many threads register, drop registrations and make and drop children while
// another thread stops the shared tokens. Every dropped callback writes into
// memory that its registering thread frees right after the reset: a reset that
// returned while its callback still ran shows up under the sanitizers. The
// registrations kept to the end must each have run exactly once.
TEST(CancelToken, RegistrationsRaceWithStops) {
  constexpr int k_rounds = 200;
  constexpr int k_threads = 6;
  constexpr int k_per_thread = 20;
  for (int round = 0; round < k_rounds; ++round) {
    CancelToken root;
    std::vector<CancelToken> branches{root.child(), root.child()};
    std::atomic<int> repeated_runs{0};
    std::vector<std::vector<std::pair<std::unique_ptr<std::atomic<int>>, Registration>>> kept(k_threads);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int t = 0; t < k_threads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load())
          std::this_thread::yield();
        for (int i = 0; i < k_per_thread; ++i) {
          CancelToken token = (i % 3 == 0) ? branches[t % 2].child() : branches[t % 2];
          auto runs = std::make_unique<std::atomic<int>>(0);
          Registration registration = token.on_stop([counter = runs.get()] { counter->fetch_add(1); });
          if (i % 2 == 0) {
            kept[t].emplace_back(std::move(runs), std::move(registration));
            continue;
          }
          std::this_thread::yield();
          registration.reset();
          if (runs->load() > 1)
            repeated_runs.fetch_add(1);
          runs.reset();
        }
      });
    }
    std::thread stopper([&] {
      while (!go.load())
        std::this_thread::yield();
      std::this_thread::yield();
      (round % 2 ? root : branches[round % 4 / 2]).stop();
    });
    go = true;
    for (auto& thread : threads)
      thread.join();
    stopper.join();
    root.stop();
    ASSERT_EQ(repeated_runs.load(), 0) << "round " << round;
    for (auto& list : kept)
      for (auto& [runs, registration] : list)
        ASSERT_EQ(runs->load(), 1) << "round " << round;
  }
}

} // namespace
} // namespace tov
