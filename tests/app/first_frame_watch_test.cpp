// The first-frame watch on a clock of the test's own: only the stretches the
// timer runs (the time outside the program's own code) count towards its 10
// seconds, the first frame or the end of the watch end it, and time up
// without a first frame reports once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "app/core/health/first_frame_watch.hpp"

namespace tov::renderer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when the watch sleeps; each sleep may run what the
// frame steps do at that moment.
struct FakeTime {
  Clock::time_point now{};
  std::chrono::milliseconds slept{0};
  std::function<void()> at_each_sleep;
};

struct WatchRun {
  WatchEnd end;
  std::vector<std::string> reports;
  std::chrono::milliseconds slept;
};

// `steps(state, elapsed)` runs at every sleep with the time the watch slept.
WatchRun run_watch(const std::function<void(FirstFrameState&, std::chrono::milliseconds)>& steps,
                   bool arm_timer = true) {
  FakeTime time;
  FirstFrameState state([&time] { return time.now; });
  if (arm_timer)
    state.timer.arm();
  state.armed.store(true);
  WatchRun run{};
  FirstFrameWatchHooks hooks;
  hooks.sleep = [&](std::chrono::milliseconds pause) {
    time.now += pause;
    time.slept += pause;
    steps(state, time.slept);
    // No test runs longer than this: a watch that never ends is a fault.
    if (time.slept > 1h)
      state.armed.store(false);
  };
  hooks.seconds_since_start = [&time] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(time.slept).count()) +
           2;
  };
  hooks.report = [&](std::string reason) { run.reports.push_back(std::move(reason)); };
  run.end = watch_first_frame(state, hooks);
  run.slept = time.slept;
  return run;
}

TEST(FirstFrameWatch, TenSecondsOutsideOurCodeWithoutAFirstFrameReportOnce) {
  // A renderer stuck in its first frame.
  WatchRun run = run_watch([](FirstFrameState&, std::chrono::milliseconds) {});
  EXPECT_EQ(run.end, WatchEnd::reported);
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_EQ(run.reports[0], "OpenGL drew no first frame within 10 s (12 s after start)");
  EXPECT_EQ(run.slept, 10s);
}

TEST(FirstFrameWatch, OnlyTheTimerRunningCounts) {
  struct Case {
    const char* name;
    // Whether the timer runs (our own code is not running) during the 100 ms
    // that ended at `elapsed`.
    std::function<bool(std::chrono::milliseconds elapsed)> working;
    WatchEnd end;
    std::chrono::milliseconds reported_at; // for a report
  };
  const Case cases[] = {
      // Half the time in our own steps: 20 s to count 10.
      {"steps every other stretch", [](auto elapsed) { return (elapsed / 100ms) % 2 == 1; },
       WatchEnd::reported, 20s},
      // The application object took 30 s to make; not the renderer's time.
      {"a slow start of the application", [](auto elapsed) { return elapsed > 30s; }, WatchEnd::reported,
       40s},
      // Our own code busy for an hour: nothing counts.
      {"a step that never ends", [](auto) { return false; }, WatchEnd::disarmed, 0ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchRun run = run_watch([&](FirstFrameState& state, std::chrono::milliseconds elapsed) {
      // The stretch that just passed was spent as the case says; the next
      // one starts in the state of the case at this instant.
      state.timer.pause();
      if (c.working(elapsed + 100ms))
        state.timer.resume();
    });
    EXPECT_EQ(run.end, c.end);
    if (c.end == WatchEnd::reported) {
      EXPECT_EQ(run.reports.size(), 1u);
      EXPECT_NEAR(double(run.slept.count()), double(c.reported_at.count()), 200.0);
    } else {
      EXPECT_TRUE(run.reports.empty());
    }
  }
}

TEST(FirstFrameWatch, TheFirstFrameOrTheWatchsEndStopsIt) {
  WatchRun first = run_watch([](FirstFrameState& state, std::chrono::milliseconds elapsed) {
    if (elapsed >= 3s) {
      state.first_frame.store(true);
      state.timer.freeze();
    }
  });
  EXPECT_EQ(first.end, WatchEnd::first_frame);
  EXPECT_TRUE(first.reports.empty());
  EXPECT_EQ(first.slept, 3s) << "the watch ends within one pause of the first frame";

  WatchRun disarmed = run_watch([](FirstFrameState& state, std::chrono::milliseconds elapsed) {
    if (elapsed >= 5s)
      state.armed.store(false);
  });
  EXPECT_EQ(disarmed.end, WatchEnd::disarmed);
  EXPECT_TRUE(disarmed.reports.empty());

  // A timer never armed counts nothing.
  WatchRun unarmed = run_watch([](FirstFrameState&, std::chrono::milliseconds) {}, false);
  EXPECT_EQ(unarmed.end, WatchEnd::disarmed);
  EXPECT_TRUE(unarmed.reports.empty());
}

// On its own thread, beside frame steps that drive the timer.
TEST(FirstFrameWatch, ItsThreadEndsAtTheFirstFrame) {
  FirstFrameState state;
  state.timer.arm();
  state.armed.store(true);
  std::atomic<int> reports{0};
  FirstFrameWatchHooks hooks;
  hooks.seconds_since_start = [] { return std::uint64_t(0); };
  hooks.report = [&reports](std::string) { reports.fetch_add(1); };
  auto watch = start_first_frame_watch(state, hooks);
  ASSERT_TRUE(watch) << watch.error().message();
  for (int frame = 0; frame < 1000; ++frame) {
    state.timer.pause();
    state.timer.resume();
  }
  state.first_frame.store(true);
  state.timer.freeze();
  watch->join();
  EXPECT_EQ(reports.load(), 0);
  EXPECT_LT(*state.timer.working_time(), k_first_frame_limit);
}

TEST(FirstFrameWatch, TheTimerStopsChangingAtTheFirstFrame) {
  Clock::time_point now{};
  FrameTimer timer([&now] { return now; });
  EXPECT_FALSE(timer.working_time());
  timer.resume();
  now += 5s;
  EXPECT_FALSE(timer.working_time()) << "nothing counts before it is armed";
  timer.arm();
  now += 2s;
  timer.pause();
  now += 7s;
  timer.resume();
  now += 1s;
  EXPECT_EQ(timer.working_time(), Clock::duration(3s));
  timer.freeze();
  now += 20s;
  timer.resume();
  now += 20s;
  EXPECT_EQ(timer.working_time(), Clock::duration(3s));
}

} // namespace
} // namespace tov::renderer
