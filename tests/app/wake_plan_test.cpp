// The wake plan: the next start of a queue that wakes the computer, the
// wake a minute before it, local times across the clock's changes, and the
// tick that keeps the timer thread in line without ever waiting for it.

#include <date/tz.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/timerfd.h>

#include "app/core/schedule/wake.hpp"
#include "app/core/schedule/wake_plan.hpp"
#include "app_support.hpp"
#include "base/log.hpp"
#include "support/latch.hpp"

namespace tov::wake {
namespace {

using namespace std::chrono_literals;
using model::CalendarDate;
using model::TimeOfDay;

constexpr std::uint32_t day_second(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second);
}

// Builds a weekly schedule. A day's number is its index in days, counted from Sunday as 0, so {2}
// means Tuesdays and {5} Fridays.
model::Schedule daily(TimeOfDay start, std::initializer_list<int> days = {0, 1, 2, 3, 4, 5, 6}) {
  model::Schedule schedule;
  schedule.start_at = start;
  // Cleared before the wanted days are ticked; otherwise any day ticked by default would stay on
  // and {2} would not narrow the schedule to Tuesdays.
  schedule.days = {};
  for (int day : days)
    schedule.days[day] = true;
  return schedule;
}

TEST(WakePlanTimes, TheNextStartFollowsTheDaysAndTheDate) {
  // Tuesday 2026-12-15.
  const CalendarDate tuesday{2026, 12, 15};
  auto once = [](TimeOfDay start, CalendarDate date) {
    model::Schedule schedule;
    schedule.start_at = start;
    schedule.once = date;
    return schedule;
  };
  struct Case {
    const char* name;
    model::Schedule schedule;
    std::uint32_t now;
    std::optional<LocalDateTime> next;
  };
  // The next start must lie strictly after now: at 10:00:00 a daily 10:00:00 start moves on to the
  // 16th, and a Tuesdays-only 09:00 start, an hour gone, moves seven days on to the 22nd. A
  // schedule that cannot come round again gives nullopt, and so does a time or date that does not
  // exist, like hour 24 or 30 February.
  const Case cases[] = {
      {"later today", daily({11, 0, 0}), day_second(10, 0, 0), LocalDateTime{tuesday, day_second(11, 0, 0)}},
      {"passed, Tuesdays only: next week", daily({9, 0, 0}, {2}), day_second(10, 0, 0),
       LocalDateTime{{2026, 12, 22}, day_second(9, 0, 0)}},
      {"at the start second itself", daily({10, 0, 0}), day_second(10, 0, 0),
       LocalDateTime{{2026, 12, 16}, day_second(10, 0, 0)}},
      {"a later weekday", daily({9, 0, 0}, {5}), day_second(10, 0, 0),
       LocalDateTime{{2026, 12, 18}, day_second(9, 0, 0)}},
      {"no day ticked", daily({9, 0, 0}, {}), day_second(8, 0, 0), std::nullopt},
      {"no start time", model::Schedule{}, day_second(8, 0, 0), std::nullopt},
      {"not a time of day", daily({24, 0, 0}), day_second(8, 0, 0), std::nullopt},
      {"once, later today", once({12, 0, 0}, tuesday), day_second(10, 0, 0),
       LocalDateTime{tuesday, day_second(12, 0, 0)}},
      {"once, passed today", once({9, 0, 0}, tuesday), day_second(10, 0, 0), std::nullopt},
      {"once, a past date", once({12, 0, 0}, {2026, 12, 1}), day_second(10, 0, 0), std::nullopt},
      {"once, next year", once({1, 0, 0}, {2027, 1, 2}), day_second(10, 0, 0),
       LocalDateTime{{2027, 1, 2}, day_second(1, 0, 0)}},
      {"once, not a real date", once({12, 0, 0}, {2027, 2, 30}), day_second(10, 0, 0), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_start(c.schedule, tuesday, c.now), c.next) << c.name;
}

TEST(WakePlanTimes, TheWakeIsAMinuteEarlyAndLocalTimesMeetTheClocksChanges) {
  const CalendarDate day{2026, 12, 15};
  EXPECT_EQ(wake_time_for({day, day_second(9, 0, 0)}, {day, day_second(8, 0, 0)}),
            (LocalDateTime{day, day_second(8, 59, 0)}));
  // At 08:59:30 the point a minute early has gone by, so the start itself is the wake time, not a
  // moment in the past.
  EXPECT_EQ(wake_time_for({day, day_second(9, 0, 0)}, {day, day_second(8, 59, 30)}),
            (LocalDateTime{day, day_second(9, 0, 0)}));
  // 30 s after midnight less 60 s is 30 s before it, so the day, the month and the year all have
  // to step back with the seconds.
  EXPECT_EQ(wake_time_for({{2027, 1, 1}, day_second(0, 0, 30)}, {day, day_second(8, 0, 0)}),
            (LocalDateTime{{2026, 12, 31}, day_second(23, 59, 30)}));

  const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
  struct Case {
    const char* name;
    LocalDateTime local;
    std::optional<std::int64_t> unix;
  };
  // The skipped time is read with the winter offset: 02:29 less one hour is 01:29 UTC, 29 minutes
  // after the clock jumped. The doubled time is read with the summer offset, 02:30 less two hours;
  // the second 02:30 would be 3600 s later.
  const Case cases[] = {
      // 2026-12-15 08:59 CET = 07:59 UTC.
      {"winter", {day, day_second(8, 59, 0)}, 1'797'321'540},
      // 2026-03-29 02:29 does not exist: 03:29 CEST = 01:29 UTC.
      {"skipped", {{2026, 3, 29}, day_second(2, 29, 0)}, 1'774'747'740},
      // 2026-10-25 02:30 comes twice: the first, CEST, 00:30 UTC.
      {"twice", {{2026, 10, 25}, day_second(2, 30, 0)}, 1'792'888'200},
  };
  for (const Case& c : cases)
    EXPECT_EQ(to_unix(c.local, *berlin), c.unix) << c.name;
}

// The log lines of "tolvane::wake" while the object lives.
class WakeLog {
public:
  // logger_ is declared before level_ and so is initialised first, which lets level_ be read from
  // it. A stricter level than info would drop the lines before they reached the sink.
  WakeLog() : logger_(log::logger("tolvane::wake")), level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::info);
  }
  // pop_back takes off whichever sink is last, so a sink added after this one must be gone by now.
  // The tests declare the log before the app, so it outlives the app.
  ~WakeLog() {
    logger_->sinks().pop_back();
    logger_->set_level(level_);
  }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }
  bool holds(std::string_view text) const {
    for (const auto& line : lines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }

private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
      std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  spdlog::level::level_enum level_;
};

// A timer that claims it wakes the computer, so that no real alarm is set.
Result<app::WakeTimerFd> ordinary_timer_that_wakes() {
  // CLOCK_REALTIME needs no privilege, whereas the alarm clocks of timerfd need CAP_WAKE_ALARM.
  // The UniqueFd takes over the descriptor; the true beside it is the claim to wake.
  int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  return app::WakeTimerFd{platform::UniqueFd(fd), true};
}

class WakePlanTick : public app::test::AppTest {
protected:
  // Swaps the clocks and the timer for the fixture's before the plan starts. The hooks capture
  // this, so the app has to be torn down while the fixture still lives.
  std::unique_ptr<app::App> make_with(app::WakeTimerMaker maker) {
    store::DownloadList list;
    list.queues = {model::queue_new(std::string(model::k_main_queue_name), false),
                   model::queue_new(std::string(model::k_sync_queue_name), true)};
    auto app = make(std::move(list));
    app->scheduler.hooks.local = [this] { return local_; };
    app->scheduler.hooks.monotonic = [this] { return now_; };
    // Starting from the current reading leaves no span of time behind the first tick, so no start
    // time counts as passed.
    app->scheduler.last = local_;
    auto& plan = app->scheduler.wake_plan;
    // Any timer thread made along with the app is dropped before the hooks change. wake_plan_start
    // comes last, so that the plan starts with the test's maker.
    plan.thread.reset();
    plan.hooks.timer_maker = std::move(maker);
    plan.hooks.zone = [] { return date::locate_zone("Europe/Berlin"); };
    // Has to agree with local_ and the zone: 08:00 in Berlin in winter is 07:00 UTC.
    plan.hooks.unix_now = [] { return std::int64_t{1'797'318'000}; }; // 2026-12-15 08:00 CET
    plan.hooks.support = [this] { return support_; };
    wake_plan_start(plan);
    return app;
  }

  // Ticks until the timer thread's answer has been taken.
  bool tick_until_answered(app::App& app) {
    // The tick comes before the check because sent is already false after an earlier answer:
    // checking first could end the wait before a tick had seen a changed schedule. now_ stands
    // still meanwhile, so a slow thread does not run into the 5 s limit.
    return tov::test::wait_until([&] {
      tick(app);
      return !app.scheduler.wake_plan.sent;
    });
  }

  // Tuesday 2026-12-15, 08:00 local.
  LocalTime local_{day_second(8, 0, 0), {2026, 12, 15}, 2};
  MonotonicTime now_ = MonotonicTime{} + 1h;
  WakeSupport support_ = WakeSupport::allowed;
};

TEST_F(WakePlanTick, TheTimerIsSetAMinuteBeforeTheFirstWakingQueuesStart) {
  WakeLog log;
  auto app = make_with(ordinary_timer_that_wakes);
  // Both start at 09:00; the first in the list wins.
  for (auto& queue : app->queues) {
    queue.schedule = daily({9, 0, 0});
    queue.schedule.wake = true;
  }
  ASSERT_TRUE(tick_until_answered(*app));
  ASSERT_TRUE(app->scheduler.wake_plan.current);
  EXPECT_EQ(app->scheduler.wake_plan.current->queue, model::k_main_queue_name);
  EXPECT_TRUE(app->scheduler.wake_plan.timer_set);
  EXPECT_TRUE(
      log.holds("wake: the computer wakes at 2026-12-15 07:59:00 UTC for the queue Main download queue"))
      << fmt::format("{}", fmt::join(log.lines(), "\n"));

  // Without a waking queue the timer is cancelled, and that is said once.
  for (auto& queue : app->queues)
    queue.schedule.wake = false;
  ASSERT_TRUE(tick_until_answered(*app));
  EXPECT_FALSE(app->scheduler.wake_plan.timer_set);
  EXPECT_TRUE(log.holds("wake: no wake set"));
  app_teardown(std::move(app));
}

TEST_F(WakePlanTick, ATimerThreadThatDoesNotAnswerNeverHoldsUpTheTick) {
  WakeLog log;
  auto stuck = std::make_shared<tov::test::Latch>();
  auto app = make_with([stuck]() -> Result<app::WakeTimerFd> {
    stuck->wait();
    return ordinary_timer_that_wakes();
  });
  app->queues[0].schedule = daily({9, 0, 0});
  app->queues[0].schedule.wake = true;
  // Each tick comes back although the thread is stuck making its timer.
  tick(*app);
  ASSERT_TRUE(app->scheduler.wake_plan.sent);
  // Four of the five seconds: the request still counts as under way and no warning is due.
  now_ += 4s;
  tick(*app);
  EXPECT_TRUE(app->scheduler.wake_plan.sent);
  EXPECT_FALSE(log.holds("could not set the wake"));
  // After 5 s the thread counts as gone; the warning comes once.
  now_ += 1s;
  tick(*app);
  EXPECT_FALSE(app->scheduler.wake_plan.timer_set);
  EXPECT_EQ(app->scheduler.wake_plan.last_error, "the wake timer's thread is gone");
  EXPECT_TRUE(log.holds("wake: could not set the wake: the wake timer's thread is gone"));
  // Lets the maker return, so that its thread is not left waiting on the latch while the app is
  // torn down.
  stuck->release();
  app_teardown(std::move(app));
}

TEST_F(WakePlanTick, WithoutTheRightToSetATimerNothingIsSetOrSaid) {
  WakeLog log;
  auto app = make_with(ordinary_timer_that_wakes);
  app->queues[0].schedule = daily({9, 0, 0});
  app->queues[0].schedule.wake = true;
  ASSERT_TRUE(tick_until_answered(*app));
  ASSERT_TRUE(app->scheduler.wake_plan.timer_set);
  // The answer turns to "no alarm": the timer set before is cancelled.
  support_ = WakeSupport::no_alarm;
  app->queues[0].schedule.start_at = TimeOfDay{9, 30, 0};
  ASSERT_TRUE(tick_until_answered(*app));
  // The cancelling is silent here: it leaves neither an error nor the line that no wake is set,
  // unlike queues that stop asking for a wake.
  EXPECT_FALSE(app->scheduler.wake_plan.timer_set);
  EXPECT_FALSE(app->scheduler.wake_plan.last_error);
  EXPECT_FALSE(log.holds("09:29:00"));
  EXPECT_FALSE(log.holds("no wake set"));
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::wake
