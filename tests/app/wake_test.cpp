// The scheduler's tick over a fake clock: which start and stop times fire
// (across midnight, on ticked days, on a one-time date), how running queues
// fill their slots and retry failed downloads, and what a finished queue
// does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/schedule/wake.hpp"
#include "app/core/schedule/when_done.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;
using model::TimeOfDay;
using test::plain_item;

constexpr std::uint32_t at(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second);
}

wake::LocalTime reading(int day, std::uint32_t seconds) {
  // December 2026: the 17th is a Thursday.
  return {seconds, {2026, 12, static_cast<std::uint32_t>(day)}, static_cast<std::uint8_t>((day + 3) % 7)};
}

// The span between two readings is open at its start and closed at its end: from 23:59:59 to
// 00:00:01 it holds 00:00:00 and 00:00:01 but not 23:59:59. As one tick's span ends where the next
// one's begins, a time on the border belongs to just one of them.
TEST(SchedulerClock, ATimeIsCrossedOnceWhileTheClockGoesOn) {
  struct Case {
    const char* name;
    wake::LocalTime last, now;
    TimeOfDay time;
    bool crossed;
  };
  // The date counts as well as the second: from 12:00 on the 17th to 01:00 on the 27th, 06:00 has
  // passed, though comparing the times of day alone would miss it. Going back gives an empty span,
  // so a correction from 12:46:05 to 12:46:00 is not taken for nearly a whole day going by, which
  // would fire 18:00.
  const Case cases[] = {
      {"midnight, its time", reading(17, at(23, 59, 59)), reading(18, at(0, 0, 1)), {0, 0, 0}, true},
      {"midnight, the last second",
       reading(17, at(23, 59, 59)),
       reading(18, at(0, 0, 1)),
       {23, 59, 59},
       false},
      {"midnight, the new time", reading(17, at(23, 59, 59)), reading(18, at(0, 0, 1)), {0, 0, 1}, true},
      {"midnight, later that night", reading(17, at(23, 0, 0)), reading(18, at(0, 0, 1)), {23, 30, 0}, true},
      {"exactly at the time", reading(17, at(8, 59, 59)), reading(17, at(9, 0, 0)), {9, 0, 0}, true},
      {"the same second again", reading(17, at(9, 0, 0)), reading(17, at(9, 0, 0)), {9, 0, 0}, false},
      {"after the time", reading(17, at(9, 0, 0)), reading(17, at(9, 0, 5)), {9, 0, 0}, false},
      {"a step forward past it", reading(17, at(12, 0, 0)), reading(17, at(19, 0, 0)), {18, 0, 0}, true},
      {"days passed whole", reading(17, at(12, 0, 0)), reading(27, at(1, 0, 0)), {6, 0, 0}, true},
      // A clock that goes back passes nothing, whatever lies around it.
      {"set back, between", reading(17, at(12, 0, 0)), reading(17, at(11, 0, 0)), {11, 30, 0}, false},
      {"set back, before", reading(17, at(12, 0, 0)), reading(17, at(11, 0, 0)), {10, 0, 0}, false},
      {"set back, later that day", reading(17, at(12, 46, 5)), reading(17, at(12, 46, 0)), {18, 0, 0}, false},
      {"set back over midnight", reading(18, at(0, 0, 10)), reading(17, at(23, 59, 0)), {23, 59, 30}, false},
      // Bytes beyond a real time of day are never reached.
      {"not a time of day", reading(17, at(0, 0, 0)), reading(17, at(23, 59, 59)), {200, 0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wake::crossed(c.last, c.now, c.time), c.crossed) << c.name;
}

TEST(SchedulerClock, OnlyTheDaysTheScheduleTakesCount) {
  auto fridays = [](const wake::LocalTime& day) { return day.weekday == 5; };
  // Thursday 23:00 to Friday 01:00: 23:30 fell on Thursday, 00:30 on Friday.
  EXPECT_FALSE(wake::crossed(reading(17, at(23, 0, 0)), reading(18, at(1, 0, 0)), {23, 30, 0}, fridays));
  EXPECT_TRUE(wake::crossed(reading(17, at(23, 0, 0)), reading(18, at(1, 0, 0)), {0, 30, 0}, fridays));
  // A fortnight passed whole holds a Friday at any time.
  EXPECT_TRUE(wake::crossed(reading(1, at(12, 0, 0)), reading(15, at(11, 0, 0)), {12, 0, 0}, fridays));
}

// With noon kept as the start of the next span while the clock shows 11:59:55, the seconds up to
// noon, already gone through once, are not gone through again. That holds for a clock up to a day
// behind, such as 13:00 on the 16th, 23 hours back.
TEST(SchedulerClock, TheFurthestReadingIsKeptWhileTheClockIsBehindIt) {
  const wake::LocalTime noon = reading(17, at(12, 0, 0));
  EXPECT_EQ(wake::furthest(noon, reading(17, at(12, 0, 1))).seconds_of_day, at(12, 0, 1));
  EXPECT_EQ(wake::furthest(noon, reading(17, at(11, 59, 55))).seconds_of_day, at(12, 0, 0));
  EXPECT_EQ(wake::furthest(noon, reading(16, at(13, 0, 0))).date.day, 17u);
  // Set back by more than a day: a wrong date put right.
  const wake::LocalTime put_right = wake::furthest(noon, reading(15, at(12, 0, 0)));
  // The clock is 48 hours back here. Holding on to noon of the 17th would keep starts and stops
  // from firing for two days, so the earlier reading is taken.
  EXPECT_EQ(put_right.date.day, 15u);
}

// An application object whose scheduler reads a hand-set clock and whose
// starts are recorded (a started download is then Downloading).
class SchedulerTick : public test::AppTest {
protected:
  // A list without queues gets the main one at index 0 and the sync one at index 1, the places the
  // tests use. The hooks capture this, so the app has to go before the fixture does.
  std::unique_ptr<App> make_with(store::DownloadList list) {
    if (list.queues.empty())
      list.queues = {model::queue_new(std::string(model::k_main_queue_name), false),
                     model::queue_new(std::string(model::k_sync_queue_name), true)};
    auto app = make(std::move(list));
    app->scheduler.hooks.local = [this] { return local_; };
    app->scheduler.hooks.monotonic = [this] { return now_; };
    // The status has to change here because the scheduler judges free slots by it: a download left
    // queued would look as if it still had to be started.
    app->scheduler.hooks.start = [this](App& app, std::uint64_t id) {
      started_.push_back(id);
      app.find(id)->status = DownloadStatus::downloading;
    };
    // Some tests make one app per case and tick_at moves the date on, so the clock goes back to
    // 10:00 on the 17th for each app. started_ is not cleared here; tests that compare it per case
    // clear it themselves.
    local_ = {at(10, 0, 0), {2026, 12, 17}, 4};
    // With last equal to the current reading, 09:00 this morning lies before the first span, and a
    // start time of 09:00 does not fire.
    app->scheduler.last = local_;
    return app;
  }

  // Moves the clock on to `seconds` and ticks: an earlier time than now is
  // on the next day.
  void tick_at(App& app, std::uint32_t seconds) {
    // From 10:00:00, at(0, 0, 1) becomes 00:00:01 on the 18th with weekday 5, while the same
    // second again leaves the day as it is. The day number does not carry into a new month, so
    // tests have to stay within December.
    if (seconds < local_.seconds_of_day) {
      ++local_.date.day;
      local_.weekday = static_cast<std::uint8_t>((local_.weekday + 1) % 7);
    }
    local_.seconds_of_day = seconds;
    wake::tick(app);
  }

  static model::Item item(std::uint64_t id, DownloadStatus status) {
    auto made = plain_item(id);
    made.status = status;
    return made;
  }

  // Thursday 2026-12-17, 10:00.
  wake::LocalTime local_{at(10, 0, 0), {2026, 12, 17}, 4};
  wake::MonotonicTime now_ = wake::MonotonicTime{} + 1h;
  std::vector<std::uint64_t> started_;
};

TEST_F(SchedulerTick, StartAndStopTimesFollowTheDaysAndTheDate) {
  struct Case {
    const char* name;
    model::Schedule schedule;
    bool running_before; // started by hand
    std::uint32_t tick;  // from 10:00:00
    bool running_after;
  };
  auto schedule = [](auto fill) {
    model::Schedule s;
    fill(s);
    return s;
  };
  model::Weekdays not_thursday = model::k_every_day;
  not_thursday[4] = false;
  // Starts and stops treat the days differently: on a day not ticked the start is ignored and the
  // stop still works. A date in once outranks the weekdays both ways: with no day ticked the queue
  // starts on the 17th, and with the 18th as its date it does not start today, though the days are
  // at their default. When start and stop fall in the same span, the queue ends up off.
  const Case cases[] = {
      {"start time reached", schedule([](auto& s) {
         s.start_at = TimeOfDay{10, 0, 1};
       }),
       false, at(10, 0, 2), true},
      {"start time before the program started", schedule([](auto& s) {
         s.start_at = TimeOfDay{9, 0, 0};
       }),
       false, at(10, 0, 2), false},
      {"day not ticked", schedule([&](auto& s) {
         s.start_at = TimeOfDay{10, 0, 1};
         s.days = not_thursday;
       }),
       false, at(10, 0, 2), false},
      {"day not ticked still stops", schedule([&](auto& s) {
         s.stop_at = TimeOfDay{10, 0, 1};
         s.days = not_thursday;
       }),
       true, at(10, 0, 2), false},
      {"the one date", schedule([](auto& s) {
         s.start_at = TimeOfDay{10, 0, 1};
         s.once = model::CalendarDate{2026, 12, 17};
         s.days = {};
       }),
       false, at(10, 0, 2), true},
      {"another date", schedule([](auto& s) {
         s.start_at = TimeOfDay{10, 0, 1};
         s.once = model::CalendarDate{2026, 12, 18};
       }),
       false, at(10, 0, 2), false},
      {"start and stop at once", schedule([](auto& s) {
         s.start_at = TimeOfDay{10, 0, 1};
         s.stop_at = TimeOfDay{10, 0, 1};
       }),
       false, at(10, 0, 2), false},
      {"stop time not reached", schedule([](auto& s) {
         s.stop_at = TimeOfDay{11, 0, 0};
       }),
       true, at(10, 59, 59), true},
      {"start over midnight", schedule([](auto& s) {
         s.start_at = TimeOfDay{0, 0, 0};
       }),
       false, at(0, 0, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DownloadList list;
    list.items = {item(1, DownloadStatus::queued)};
    auto app = make_with(std::move(list));
    app->queues[0].schedule = c.schedule;
    app->queues[0].items = {1};
    app->set_queue_running(0, c.running_before);
    started_.clear();
    tick_at(*app, c.tick);
    EXPECT_EQ(app->queue_running(0), c.running_after);
    // A queue that runs after the tick must have started its download in that same tick, and one
    // that was stopped must not have started anything: the stop takes effect before free slots are
    // filled.
    EXPECT_EQ(started_, c.running_after ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
    // The next tick in the same second fires nothing again.
    app->set_queue_running(0, false);
    // This tick covers an empty span, last and now being equal. If the start time fired again, the
    // queue just switched off would be running once more.
    tick_at(*app, c.tick);
    EXPECT_FALSE(app->queue_running(0));
    app_teardown(std::move(app));
  }
}

// The process's zone for one test.
class ZoneForTest {
public:
  explicit ZoneForTest(const char* zone) : zone_(std::in_place, "TZ", zone) { ::tzset(); }
  // The zone given back is read again once the guard has put it back.
  ~ZoneForTest() {
    // The guard sits in an optional so that it can be ended here, before tzset runs. A plain
    // member would be destroyed after this body, and tzset would read the test's zone once more.
    zone_.reset();
    ::tzset();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
  std::optional<tov::test::EnvGuard> zone_;
};

// The scheduler over the local clock of a real zone and a simulated system
// clock: one queue per start time (its one download waits) and one per stop
// time (running, its download stopped by the user); every tick counts what
// fired and sets the queues back.
class SchedulerClockSteps : public SchedulerTick {
protected:
  // Entry i, start times first and then stop times, has download i + 1 and queue i + 2, as the
  // main and sync queues take the first two places. With five starts and two stops, the first stop
  // time is entry 5, with download 6 and queue 7. tick_now and the counts in fired_ rely on this
  // numbering.
  std::unique_ptr<App> make_clocked(std::time_t start, std::vector<TimeOfDay> starts,
                                    std::vector<TimeOfDay> stops) {
    clock_ = start;
    store::DownloadList list;
    list.queues = {model::queue_new(std::string(model::k_main_queue_name), false),
                   model::queue_new(std::string(model::k_sync_queue_name), true)};
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < starts.size() + stops.size(); ++i) {
      list.items.push_back(item(++id, DownloadStatus::queued));
      auto queue = model::queue_new("q" + std::to_string(id), false);
      queue.items = {id};
      if (i < starts.size())
        queue.schedule.start_at = starts[i];
      else
        queue.schedule.stop_at = stops[i - starts.size()];
      list.queues.push_back(std::move(queue));
    }
    starts_ = starts.size();
    fired_.assign(starts.size() + stops.size(), 0);
    auto app = make_with(std::move(list));
    // make_with has just put in the hand-set clock, so this has to come after it. last is replaced
    // too: left at the fixture's December reading, it would lie weeks ahead of the simulated
    // November clock.
    app->scheduler.hooks.local = [this] { return wake::local_time_at(clock_); };
    app->scheduler.last = wake::local_time_at(clock_);
    // Listed as stopped by the user, these downloads are not started by their running queue, nor
    // does the queue count as finished. Its going off therefore means that the stop time fired.
    for (std::size_t i = starts_; i < fired_.size(); ++i)
      app->user_paused.push_back(i + 1);
    return app;
  }

  // Where the clock goes next: on in 20 s ticks, or in one step.
  struct Move {
    std::time_t to;
    bool step = false;
  };
  void walk(App& app, const std::vector<Move>& moves) {
    for (const Move& move : moves) {
      const std::time_t target = move.to;
      // A step is one tick across the whole gap, forward or back. It leaves the clock at the
      // target, so the loop below has nothing to do.
      if (move.step) {
        clock_ = target;
        tick_now(app);
      }
      while (clock_ < target) {
        // The last tick is cut to land on the target: 65 s are covered by ticks at 20, 40, 60 and
        // 65.
        clock_ = std::min<std::time_t>(clock_ + 20, target);
        tick_now(app);
      }
    }
  }

  // Puts the state back before the tick: start queues off with a queued download, stop queues on
  // with a stopped one. A time that fires in two ticks is thus counted twice instead of being
  // hidden by a queue already on or off.
  void tick_now(App& app) {
    for (std::size_t i = 0; i < fired_.size(); ++i) {
      app.find(i + 1)->status = i < starts_ ? DownloadStatus::queued : DownloadStatus::stopped;
      app.set_queue_running(i + 2, i >= starts_);
    }
    started_.clear();
    wake::tick(app);
    for (std::uint64_t id : started_)
      ++fired_[id - 1];
    // A stop time shows up as a queue that went off in this tick; the bool adds 1 or 0.
    for (std::size_t i = starts_; i < fired_.size(); ++i)
      fired_[i] += !app.queue_running(i + 2);
  }

  std::time_t clock_ = 0;
  std::size_t starts_ = 0;
  std::vector<int> fired_; // per start time, then per stop time
};

TEST_F(SchedulerClockSteps, EachTimeFiresOnceWhateverTheClockDoes) {
  ZoneForTest zone("America/New_York");
  // 2026-11-01 04:00 UTC is 00:00 EDT; at 06:00 UTC 02:00 EDT becomes 01:00 EST.
  const std::time_t dst_night = 1'793'505'600;
  // Two moments an hour apart both read 01:00:00, which shows that the zone's rules are in force
  // before the cases build on the repeated hour.
  ASSERT_EQ(wake::local_time_at(dst_night + 1 * 3600).seconds_of_day, at(1, 0, 0));
  ASSERT_EQ(wake::local_time_at(dst_night + 2 * 3600).seconds_of_day, at(1, 0, 0));
  const std::time_t afternoon = 1'793'641'500;       // 2026-11-02 12:45 EST
  const std::time_t before_midnight = 1'793'681'940; // 2026-11-02 23:59 EST
  struct Case {
    const char* name;
    std::time_t from;
    std::vector<Move> moves;
    std::vector<TimeOfDay> starts, stops;
    std::vector<int> fired;
  };
  // fired lists the starts, then the stops. In the first case five real hours run from 00:00 EDT
  // to 04:00 EST; 01:15 and 01:30 come by twice and count once, where measuring from the last
  // reading alone would fire them twice. In the second, 12:46:02 fires on the way to 12:46:05 and
  // must not fire again after the return to 12:46:00. The step forward jumps from 12:46 to 18:45,
  // so 15:00, 18:00 and the stop at 18:30 fire in one tick.
  const Case cases[] = {
      {"the hour repeated at the end of daylight time",
       dst_night,
       {{dst_night + 5 * 3600}},
       {{0, 30, 0}, {1, 0, 0}, {1, 30, 0}, {2, 30, 0}, {18, 0, 0}},
       {{1, 15, 0}, {18, 0, 0}},
       {1, 1, 1, 1, 0, 1, 0}},
      {"a 5 s step back",
       afternoon,
       {{afternoon + 65}, {afternoon + 60, true}, {afternoon + 180}},
       {{12, 46, 2}, {18, 0, 0}},
       {{12, 46, 3}, {18, 30, 0}},
       {1, 0, 1, 0}},
      {"a step back of an hour",
       afternoon,
       {{afternoon + 3600}, {afternoon, true}, {afternoon + 2 * 3600}},
       {{13, 0, 0}, {14, 0, 0}, {18, 0, 0}},
       {{13, 30, 0}},
       {1, 1, 0, 1}},
      {"a step forward past the times",
       afternoon,
       {{afternoon + 60}, {afternoon + 6 * 3600, true}},
       {{18, 0, 0}, {15, 0, 0}, {23, 0, 0}},
       {{18, 30, 0}},
       {1, 1, 0, 1}},
      {"midnight passing",
       before_midnight,
       {{before_midnight + 120}},
       {{0, 0, 30}, {23, 59, 30}, {12, 0, 0}},
       {{0, 0, 40}},
       {1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make_clocked(c.from, c.starts, c.stops);
    walk(*app, c.moves);
    EXPECT_EQ(fired_, c.fired);
    app_teardown(std::move(app));
  }
}

TEST_F(SchedulerTick, ARunningQueueFillsItsSlotsAndRetriesFailuresAfterAPause) {
  struct Case {
    const char* name;
    std::uint32_t files_at_once;
    std::optional<std::uint32_t> retries;
    std::vector<model::Item> items;
    std::vector<std::pair<std::uint64_t, wake::FailureRecord>> failures;
    std::vector<std::uint64_t> started;
    bool done;
  };
  // A negative age gives a failure that lies after now_. now_ stands still in this test, so the
  // ages are exact at the tick.
  auto ago = [this](std::chrono::seconds age, std::uint32_t count) {
    return wake::FailureRecord{now_ - age, count};
  };
  // A failed download still waits after 10 s and is tried again after 30 s; one without a record
  // is tried at once. With retries at 3, three failures use the download up and the queue may end,
  // the other one being complete; with no limit set, even nine failures keep the queue running.
  // Where one slot of three is left, list order gives it to 3, though 3 is stopped and 4 is
  // queued.
  const Case cases[] = {
      {"0 at once is 1",
       0,
       {},
       {item(1, DownloadStatus::queued), item(2, DownloadStatus::queued)},
       {},
       {1},
       false},
      {"two of three slots taken",
       3,
       {},
       {item(1, DownloadStatus::downloading), item(2, DownloadStatus::downloading),
        item(3, DownloadStatus::stopped), item(4, DownloadStatus::queued)},
       {},
       {3},
       false},
      {"completed and missing ones are skipped",
       2,
       {},
       {item(1, DownloadStatus::complete), item(3, DownloadStatus::queued)},
       {},
       {3},
       false},
      {"failed 10 s ago waits", 4, {}, {item(1, DownloadStatus::error)}, {{1, ago(10s, 1)}}, {}, false},
      {"failed 30 s ago is retried", 4, {}, {item(1, DownloadStatus::error)}, {{1, ago(30s, 1)}}, {1}, false},
      {"failed before this run is retried", 4, 3, {item(1, DownloadStatus::error)}, {}, {1}, false},
      {"a failure in the future waits",
       4,
       {},
       {item(1, DownloadStatus::error)},
       {{1, ago(-5s, 1)}},
       {},
       false},
      {"retries used up",
       4,
       3,
       {item(1, DownloadStatus::error), item(2, DownloadStatus::complete)},
       {{1, ago(60s, 3)}},
       {},
       true},
      {"without retries a failure keeps it running",
       4,
       {},
       {item(1, DownloadStatus::error)},
       {{1, ago(5s, 9)}},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DownloadList list;
    list.items = c.items;
    auto app = make_with(std::move(list));
    app->queues[0].files_at_once = c.files_at_once;
    app->queues[0].schedule.retries = c.retries;
    app->queues[0].items = {};
    for (const auto& item : c.items)
      app->queues[0].items.push_back(item.id);
    // The unknown id goes in second place, ahead of the download to start in some cases, so the
    // scheduler has to step over it. begin() + 1 needs at least one item, which all cases have.
    app->queues[0].items.insert(app->queues[0].items.begin() + 1, 99); // no such download
    for (const auto& [id, failure] : c.failures)
      app->scheduler.failures[id] = failure;
    app->set_queue_running(0, true);
    started_.clear();
    tick_at(*app, at(10, 0, 1));
    EXPECT_EQ(started_, c.started);
    EXPECT_EQ(app->queue_running(0), !c.done);
    app_teardown(std::move(app));
  }
}

TEST_F(SchedulerTick, AStoppedDownloadStaysStoppedUnlessTheQueueIsStartedByHand) {
  store::DownloadList list;
  list.items = {item(1, DownloadStatus::stopped), item(2, DownloadStatus::stopped)};
  auto app = make_with(std::move(list));
  app->queues[0].items = {1, 2};
  app->queues[0].schedule.start_at = TimeOfDay{10, 0, 1};
  // Both downloads are stopped, but just 1 by the user. A stop that is not in user_paused does not
  // keep the queue from starting the download.
  app->user_paused = {1};
  tick_at(*app, at(10, 0, 1));
  EXPECT_EQ(started_, std::vector<std::uint64_t>{2});
  // Marked complete so that 1 is the one thing left to start. start_queue then starts it without a
  // tick, and started_ still holds the earlier 2 in front.
  app->find(2)->status = DownloadStatus::complete;
  start_queue(*app, 0);
  EXPECT_EQ(started_, (std::vector<std::uint64_t>{2, 1}));
  app_teardown(std::move(app));
}

TEST_F(SchedulerTick, AFinishedQueueEndsAndCarriesOutItsChoices) {
  struct Case {
    const char* name;
    bool exit_when_done;
    std::optional<model::PowerAction> turn_off;
    bool force;
    bool exit_requested;
  };
  const Case cases[] = {
      {"nothing asked", false, std::nullopt, false, false},
      {"exit", true, std::nullopt, false, true},
      // A power action wins over the exit: the countdown decides.
      {"hibernate", true, model::PowerAction::hibernate, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DownloadList list;
    list.items = {item(1, DownloadStatus::complete)};
    auto app = make_with(std::move(list));
    auto& schedule = app->queues[0].schedule;
    app->queues[0].items = {1};
    schedule.start_at = TimeOfDay{10, 0, 1};
    schedule.exit_when_done = c.exit_when_done;
    schedule.turn_off = c.turn_off;
    schedule.force_close = c.force;
    // The sync queue has no downloads and is not running: it does nothing.
    tick_at(*app, at(10, 0, 1));
    EXPECT_FALSE(app->queue_running(0)); // ended in the tick that started it
    EXPECT_EQ(app->exit_requested, c.exit_requested);
    EXPECT_EQ(app->scheduler.power_action.has_value(), c.turn_off.has_value());
    if (c.turn_off) {
      EXPECT_EQ(app->scheduler.power_action->action, *c.turn_off);
      EXPECT_EQ(app->scheduler.power_action->force, c.force);
      // The countdown is measured on the monotonic clock, so setting the wall clock neither
      // shortens nor stretches it.
      EXPECT_EQ(app->scheduler.power_action->deadline, now_ + 30s);
    }
    app_teardown(std::move(app));
  }
}

TEST_F(SchedulerTick, TheLaterPowerActionReplacesTheEarlierOne) {
  // The empty list brings the two standard queues, both without downloads, so a queue set running
  // ends in its first tick and asks for its power action.
  auto app = make_with({});
  auto& first = app->queues[0].schedule;
  first.turn_off = model::PowerAction::sleep;
  app->set_queue_running(0, true);
  tick_at(*app, at(10, 0, 1));
  ASSERT_TRUE(app->scheduler.power_action);
  EXPECT_EQ(app->scheduler.power_action->action, model::PowerAction::sleep);

  // The second queue ends ten seconds into the first countdown. The deadline is counted anew from
  // that moment, so it falls 40 s after the first queue ended.
  now_ += 10s;
  app->queues[1].schedule.turn_off = model::PowerAction::shut_down;
  app->set_queue_running(1, true);
  tick_at(*app, at(10, 0, 11));
  ASSERT_TRUE(app->scheduler.power_action);
  EXPECT_EQ(app->scheduler.power_action->action, model::PowerAction::shut_down);
  EXPECT_EQ(app->scheduler.power_action->deadline, now_ + 30s);
  EXPECT_FALSE(app->exit_requested);
  app_teardown(std::move(app));
}

TEST_F(SchedulerTick, QueuesSoundTheirStartByHandAndTheirEnd) {
  struct Case {
    const char* name;
    settings::SoundEntry started, finished;
    bool running_before;
    DownloadStatus status; // of the queue's one download
    std::vector<std::filesystem::path> sounds;
  };
  const settings::SoundEntry on_start{true, "/s/start.wav"}, on_end{true, "/s/end.wav"};
  // The start sound goes with the change from off to on, so a queue already running gives none
  // when started again, while the end sound depends on the queue finishing.
  const Case cases[] = {
      {"started, runs on", on_start, on_end, false, DownloadStatus::queued, {"/s/start.wav"}},
      {"started and done at once",
       on_start,
       on_end,
       false,
       DownloadStatus::complete,
       {"/s/start.wav", "/s/end.wav"}},
      {"already running: no start sound", on_start, on_end, true, DownloadStatus::complete, {"/s/end.wav"}},
      {"sounds off", {false, "/s/start.wav"}, {false, "/s/end.wav"}, false, DownloadStatus::complete, {}},
      {"no files set", {true, ""}, {true, ""}, false, DownloadStatus::complete, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DownloadList list;
    list.items = {item(1, c.status)};
    auto app = make_with(std::move(list));
    std::vector<std::filesystem::path> sounds;
    // The hook refers to sounds, a local of this loop, so the app has to be torn down before the
    // iteration ends.
    app->hooks.play_sound = [&](const std::filesystem::path& file) { sounds.push_back(file); };
    app->settings.sounds[2] = c.started;
    app->settings.sounds[3] = c.finished;
    app->queues[0].items = {1};
    app->set_queue_running(0, c.running_before);
    // start_queue works through the queue itself, without a tick: with a completed download both
    // sounds have been asked for, in order, when it returns.
    start_queue(*app, 0);
    EXPECT_EQ(sounds, c.sounds);
    app_teardown(std::move(app));
  }
}

// A queue with nothing left to do ends in the tick that starts it, and
// carries out its when-done choices (sound, file to open, power action)
// however it was started and whatever it held.
TEST_F(SchedulerTick, AQueueWithNothingToDoEndsAtItsStartWithItsWhenDoneChoices) {
  struct Case {
    const char* name;
    bool by_hand;
    std::vector<std::uint64_t> ids; // 7 names no download
  };
  const Case cases[] = {
      {"no downloads, start time", false, {}},
      {"only vanished downloads, start time", false, {7}},
      {"finished downloads, start time", false, {1}},
      {"no downloads, started by hand", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DownloadList list;
    list.items = {item(1, DownloadStatus::complete)};
    auto app = make_with(std::move(list));
    std::vector<std::filesystem::path> sounds;
    app->hooks.play_sound = [&](const std::filesystem::path& file) { sounds.push_back(file); };
    std::vector<std::string> opened;
    app->hooks.open_path = [&](std::string what) { opened.push_back(std::move(what)); };
    app->settings.sounds[3] = {true, "/s/end.wav"};
    auto& queue = app->queues[0];
    queue.items = c.ids;
    queue.schedule.start_at = TimeOfDay{10, 0, 1};
    queue.schedule.turn_off = model::PowerAction::shut_down;
    queue.schedule.open_when_done = std::filesystem::path("/s/report.txt");
    // Both ways in have to reach the same end: by hand the queue goes on and off again within
    // start_queue, otherwise within the tick that crosses 10:00:01.
    if (c.by_hand)
      start_queue(*app, 0);
    else
      tick_at(*app, at(10, 0, 1));
    EXPECT_FALSE(app->queue_running(0));
    ASSERT_TRUE(app->scheduler.power_action.has_value());
    EXPECT_EQ(app->scheduler.power_action->action, model::PowerAction::shut_down);
    EXPECT_EQ(sounds, std::vector<std::filesystem::path>{"/s/end.wav"});
    EXPECT_EQ(opened, std::vector<std::string>{"/s/report.txt"});
    app_teardown(std::move(app));
  }
}

// The top byte holds the power action: 3 when turn_off has no value, 2 for hibernate. The three
// bytes below are 1 in the second check because hang_up, exit_when_done and force_close are all
// set; in a default schedule they are 0.
TEST(WhenDone, TheWordCarriesTheSchedulesChoices) {
  model::Schedule schedule;
  EXPECT_EQ(scheduler::when_done_word(schedule), 3u << 24);
  schedule.hang_up = schedule.exit_when_done = schedule.force_close = true;
  schedule.turn_off = model::PowerAction::hibernate;
  EXPECT_EQ(scheduler::when_done_word(schedule), 0x02010101u);
}

} // namespace
} // namespace tov::app
