// The hang watch with an injected clock and monitor: a step reported once
// after 8 s, idle time and a paused watch never reported, the Freeze record.

#include "app/core/health/hang_watch.hpp"

#include <functional>
#include <latch>
#include <utility>

#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app_support.hpp"
#include "platform/thread_usage.hpp"

namespace tov::app::test {
namespace {

struct Sent {
  std::uint8_t kind;
  std::string payload;
};

class HangWatchTest : public testing::Test {
protected:
  HangWatchTest() { beat_.ui_thread = 42; }

  HangWatch make_watch(bool monitor = true) {
    HangWatchHooks hooks;
    hooks.now_ms = [this] { return now_; };
    hooks.sample = [this](std::uint32_t) {
      if (auto during = std::exchange(during_sample_, nullptr))
        during();
      BusySample sample = samples_.empty() ? BusySample{1, faults_, cpu_} : samples_.front();
      if (!samples_.empty())
        samples_.erase(samples_.begin());
      return sample;
    };
    if (monitor) {
      hooks.send = [this](std::uint8_t kind, std::string payload) {
        sent_.push_back({kind, std::move(payload)});
      };
      hooks.ping = [this] { return ++pings_, true; };
      hooks.request_dump = [this] { ++dumps_; };
    }
    return HangWatch(beat_, std::move(hooks));
  }
  // Wake-ups every 500 ms for `ms`; the number of reports.
  int run_for(HangWatch& watch, std::uint64_t ms) {
    int reports = 0;
    for (std::uint64_t t = 500; t <= ms; t += 500) {
      now_ += 500;
      reports += watch.wake_up(beat_);
    }
    return reports;
  }

  FrameBeat beat_;
  std::uint64_t now_ = 100000;
  std::uint64_t cpu_ = 0, faults_ = 0;
  std::vector<BusySample> samples_;
  // Run once, at the next sample: what the UI thread does meanwhile.
  std::function<void()> during_sample_;
  std::vector<Sent> sent_;
  int pings_ = 0, dumps_ = 0;
};

TEST_F(HangWatchTest, StepLengthsAndReports) {
  struct Case {
    const char* name;
    std::uint64_t step_ms;
    int reports;
  } cases[] = {{"7.9 s", 7900, 0}, {"9 s", 9000, 1}, {"a minute", 60000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    auto watch = make_watch();
    mark_step_start(beat_, FrameStep::logic, now_);
    EXPECT_EQ(run_for(watch, c.step_ms), c.reports);
    note_ui_answers(beat_, {});
    EXPECT_EQ(sent_.size(), std::size_t(c.reports));
  }
}

TEST_F(HangWatchTest, FreezeRecordAndMonitorCalls) {
  auto watch = make_watch();
  cpu_ = 1000;
  faults_ = 10;
  mark_step_start(beat_, FrameStep::ui, now_);
  samples_ = {{1, 10, 1000}, {1, 25, 8500}};
  EXPECT_EQ(run_for(watch, 8000), 1);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].kind, 7);
  EXPECT_EQ(sent_[0].payload,
            R"({"ui_thread":42,"main":true,"seconds":8,"busy":{"wall_ms":7500,"cpu_ms":7500,"faults":15}})");
  EXPECT_EQ(pings_, 1);
  EXPECT_EQ(dumps_, 1);
  EXPECT_EQ(beat_.frozen, 1);

  // The window answers again: one kind 8, and the flag is down.
  HangWatchHooks ui_hooks;
  ui_hooks.send = [this](std::uint8_t kind, std::string payload) {
    sent_.push_back({kind, std::move(payload)});
  };
  note_ui_answers(beat_, ui_hooks);
  note_ui_answers(beat_, ui_hooks);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].kind, 8);
  EXPECT_EQ(beat_.frozen, 0);
}

// The frame may end while the watch is about to tell of it. The monitor
// then hears nothing (the frame ended before its freeze was told), or the
// freeze and after it the answer: never the answer first, which would leave
// it holding a freeze that is over, and a report of a window that does not
// answer for a window that does.
TEST_F(HangWatchTest, AFrameEndingWhileItsFreezeIsToldIsNeverAnsweredFirst) {
  struct Case {
    const char* name;
    bool ends_during_the_look;
    std::vector<std::uint8_t> kinds;
    int dumps;
  } cases[] = {
      {"ends while the watch samples it", true, {}, 0},
      {"ends after the watch told it", false, {7, 8}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    dumps_ = 0;
    HangWatchHooks ui_hooks;
    ui_hooks.send = [this](std::uint8_t kind, std::string payload) {
      sent_.push_back({kind, std::move(payload)});
    };
    auto watch = make_watch();
    mark_step_start(beat_, FrameStep::ui, now_);
    EXPECT_EQ(run_for(watch, 7500), 0);
    if (c.ends_during_the_look)
      during_sample_ = [&] { note_ui_answers(beat_, ui_hooks); };
    now_ += 500;
    (void)watch.wake_up(beat_);
    note_ui_answers(beat_, ui_hooks);
    std::vector<std::uint8_t> kinds;
    for (const auto& sent : sent_)
      kinds.push_back(sent.kind);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(dumps_, c.dumps);
    EXPECT_EQ(beat_.frozen, 0);
    // Nothing more to tell about it.
    EXPECT_EQ(run_for(watch, 10000), 0);
  }
}

TEST_F(HangWatchTest, BusyIsNullWithoutUsableSamples) {
  struct Case {
    const char* name;
    std::vector<BusySample> samples;
    const char* busy;
  } cases[] = {
      {"second sample fails", {{1, 0, 0}, {2, 0, 0}}, "null"},
      {"never a sample", std::vector<BusySample>(20, BusySample{2, 0, 0}), "null"},
      // The first wake-up's sample failed: the next one is the baseline.
      {"first sample fails", {{2, 0, 0}}, R"({"wall_ms":7000,"cpu_ms":0,"faults":0})"},
      {"no fault count", {{0, 0, 0}, {1, 9, 300}}, R"({"wall_ms":7500,"cpu_ms":300,"faults":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    samples_ = c.samples;
    auto watch = make_watch();
    mark_step_start(beat_, FrameStep::logic, now_);
    run_for(watch, 8000);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_TRUE(sent_[0].payload.ends_with(std::string(R"("busy":)") + c.busy + "}")) << sent_[0].payload;
    note_ui_answers(beat_, {});
  }
}

TEST_F(HangWatchTest, IdleAndPausedWatchAreNotFreezes) {
  auto watch = make_watch();
  EXPECT_EQ(run_for(watch, 600000), 0); // between frames

  mark_step_start(beat_, FrameStep::logic, now_);
  run_for(watch, 2000);
  now_ += 3600 * 1000; // the computer slept during the step
  EXPECT_FALSE(watch.wake_up(beat_));
  EXPECT_EQ(run_for(watch, 7500), 0);
  EXPECT_EQ(run_for(watch, 500), 1);
}

TEST_F(HangWatchTest, TwoHangingFramesTwoReportsAndNoMonitorSendsNothing) {
  auto watch = make_watch();
  for (int frame = 0; frame < 2; ++frame) {
    mark_step_start(beat_, FrameStep::logic, now_);
    EXPECT_EQ(run_for(watch, 10000), 1);
  }
  EXPECT_EQ(sent_.size(), 2u);

  auto silent = make_watch(/*monitor=*/false);
  sent_.clear();
  mark_step_start(beat_, FrameStep::ui, now_);
  EXPECT_EQ(run_for(silent, 9000), 1);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(dumps_, 2);
}

// The logic step marks its start, so a stuck step is seen by the thread.
TEST(HangWatchThread, SeesAStuckLogicStep) {
  auto app = app_new({}).value();
  app->frame_beat = std::make_shared<FrameBeat>();
  app->frame_beat->ui_thread = std::uint32_t(platform::current_thread_id());
  app_logic_step(*app);
  ASSERT_NE(app->frame_beat->heartbeat, 0u);
  EXPECT_EQ(app->frame_beat->step, 0);

  // Each reading of the clock is 2.5 s later: a freeze at the fourth wake-up.
  std::atomic<std::uint64_t> now = app->frame_beat->heartbeat.load() - 1;
  std::latch reported(1);
  HangWatchHooks hooks;
  hooks.now_ms = [&] { return now.fetch_add(2500); };
  hooks.send = [&](std::uint8_t kind, std::string) {
    if (kind == 7)
      reported.count_down();
  };
  {
    auto thread = start_hang_watch(*app->frame_beat, hooks, std::chrono::milliseconds(1));
    ASSERT_TRUE(thread) << thread.error().message();
    reported.wait();
  }
  EXPECT_EQ(app->frame_beat->frozen, 1);
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app::test
