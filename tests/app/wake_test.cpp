// The scheduler's tick over a fake clock: which start and stop times fire
// (across midnight, on ticked days, on a one-time date), how running queues
// fill their slots and retry failed downloads, and what a finished queue
// does.
#include <gtest/gtest.h>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/schedule/wake.hpp"
#include "app/core/schedule/when_done.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;
using model::TimeOfDay;
using test::plain_item;

constexpr std::uint32_t at(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second);
}

TEST(SchedulerClock, ATimeIsCrossedOnceBetweenTwoTicks) {
  struct Case {
    std::uint32_t previous, now;
    TimeOfDay time;
    bool crossed;
  };
  const Case cases[] = {
      // Over midnight.
      {at(23, 59, 59), at(0, 0, 1), {0, 0, 0}, true},
      {at(23, 59, 59), at(0, 0, 1), {23, 59, 59}, false},
      {at(23, 59, 59), at(0, 0, 1), {0, 0, 1}, true},
      // Exactly at the time, and the next tick in the same second.
      {at(8, 59, 59), at(9, 0, 0), {9, 0, 0}, true},
      {at(9, 0, 0), at(9, 0, 0), {9, 0, 0}, false},
      {at(9, 0, 0), at(9, 0, 5), {9, 0, 0}, false},
      // The clock set back: what lies after the old time or up to the new one.
      {at(12, 0, 0), at(11, 0, 0), {11, 30, 0}, false},
      {at(12, 0, 0), at(11, 0, 0), {10, 0, 0}, true},
      {at(12, 0, 0), at(11, 0, 0), {13, 0, 0}, true},
      // Bytes beyond a real time of day are never reached.
      {at(0, 0, 0), at(23, 59, 59), {200, 0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wake::crossed(c.previous, c.now, c.time), c.crossed)
        << c.previous << " -> " << c.now << " over " << int(c.time.hour) << ":" << int(c.time.minute) << ":"
        << int(c.time.second);
}

// An application object whose scheduler reads a hand-set clock and whose
// starts are recorded (a started download is then Downloading).
class SchedulerTick : public test::AppTest {
protected:
  std::unique_ptr<App> make_with(store::DownloadList list) {
    if (list.queues.empty())
      list.queues = {model::queue_new(std::string(model::k_main_queue_name), false),
                     model::queue_new(std::string(model::k_sync_queue_name), true)};
    auto app = make(std::move(list));
    app->scheduler_hooks.local = [this] { return local_; };
    app->scheduler_hooks.monotonic = [this] { return now_; };
    app->scheduler_hooks.start = [this](App& app, std::uint64_t id) {
      started_.push_back(id);
      app.find(id)->status = DownloadStatus::downloading;
    };
    local_.seconds_of_day = at(10, 0, 0);
    app->scheduler_seconds = local_.seconds_of_day;
    return app;
  }

  // Moves the clock to `seconds` and ticks.
  void tick_at(App& app, std::uint32_t seconds) {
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
    EXPECT_EQ(started_, c.running_after ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
    // The next tick in the same second fires nothing again.
    app->set_queue_running(0, false);
    tick_at(*app, c.tick);
    EXPECT_FALSE(app->queue_running(0));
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
  auto ago = [this](std::chrono::seconds age, std::uint32_t count) {
    return wake::FailureRecord{now_ - age, count};
  };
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
    app->queues[0].items.insert(app->queues[0].items.begin() + 1, 99); // no such download
    for (const auto& [id, failure] : c.failures)
      app->failures[id] = failure;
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
  app->user_paused = {1};
  tick_at(*app, at(10, 0, 1));
  EXPECT_EQ(started_, std::vector<std::uint64_t>{2});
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
    EXPECT_EQ(app->power_action.has_value(), c.turn_off.has_value());
    if (c.turn_off) {
      EXPECT_EQ(app->power_action->action, *c.turn_off);
      EXPECT_EQ(app->power_action->force, c.force);
      EXPECT_EQ(app->power_action->deadline, now_ + 30s);
    }
    app_teardown(std::move(app));
  }
}

TEST_F(SchedulerTick, TheLaterPowerActionReplacesTheEarlierOne) {
  auto app = make_with({});
  auto& first = app->queues[0].schedule;
  first.turn_off = model::PowerAction::sleep;
  app->set_queue_running(0, true);
  tick_at(*app, at(10, 0, 1));
  ASSERT_TRUE(app->power_action);
  EXPECT_EQ(app->power_action->action, model::PowerAction::sleep);

  now_ += 10s;
  app->queues[1].schedule.turn_off = model::PowerAction::shut_down;
  app->set_queue_running(1, true);
  tick_at(*app, at(10, 0, 11));
  ASSERT_TRUE(app->power_action);
  EXPECT_EQ(app->power_action->action, model::PowerAction::shut_down);
  EXPECT_EQ(app->power_action->deadline, now_ + 30s);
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
    app->hooks.play_sound = [&](const std::filesystem::path& file) { sounds.push_back(file); };
    app->settings.sounds[2] = c.started;
    app->settings.sounds[3] = c.finished;
    app->queues[0].items = {1};
    app->set_queue_running(0, c.running_before);
    start_queue(*app, 0);
    EXPECT_EQ(sounds, c.sounds);
    app_teardown(std::move(app));
  }
}

TEST_F(SchedulerTick, AnEmptyQueueStartedByItsScheduleDoesNotTurnTheComputerOff) {
  struct Case {
    const char* name;
    bool by_hand;
    std::vector<std::uint64_t> ids; // 7 names no download
    bool armed;
  };
  const Case cases[] = {
      {"no downloads, start time", false, {}, false},
      {"only vanished downloads, start time", false, {7}, false},
      {"finished downloads, start time", false, {1}, true},
      {"no downloads, started by hand", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::DownloadList list;
    list.items = {item(1, DownloadStatus::complete)};
    auto app = make_with(std::move(list));
    std::vector<std::filesystem::path> sounds;
    app->hooks.play_sound = [&](const std::filesystem::path& file) { sounds.push_back(file); };
    app->settings.sounds[3] = {true, "/s/end.wav"};
    auto& queue = app->queues[0];
    queue.items = c.ids;
    queue.schedule.start_at = TimeOfDay{10, 0, 1};
    queue.schedule.turn_off = model::PowerAction::shut_down;
    queue.schedule.exit_when_done = true;
    if (c.by_hand)
      start_queue(*app, 0);
    else
      tick_at(*app, at(10, 0, 1));
    EXPECT_FALSE(app->queue_running(0));
    EXPECT_EQ(app->power_action.has_value(), c.armed);
    EXPECT_EQ(sounds.size(), c.armed ? 1u : 0u);
    // The next day's start time finds it empty again and does nothing.
    if (!c.by_hand) {
      tick_at(*app, at(23, 0, 0));
      tick_at(*app, at(10, 0, 1));
      EXPECT_EQ(app->power_action.has_value(), c.armed);
    }
    app_teardown(std::move(app));
  }
}

TEST(WhenDone, TheWordCarriesTheSchedulesChoices) {
  model::Schedule schedule;
  EXPECT_EQ(scheduler::when_done_word(schedule), 3u << 24);
  schedule.hang_up = schedule.exit_when_done = schedule.force_close = true;
  schedule.turn_off = model::PowerAction::hibernate;
  EXPECT_EQ(scheduler::when_done_word(schedule), 0x02010101u);
}

} // namespace
} // namespace tov::app
