// A queue that wakes the computer, against a stand-in logind on a private
// bus: while it runs the computer is held awake through an inhibitor lock
// whose reason names the queue, and let go when it stops; the wake timer
// is set a minute before the queue's next start. A finished queue hangs up
// the modem through a stand-in NetworkManager on the same bus. The
// machine's own logind, NetworkManager and wake alarm are never used.
#include <optional>

#include <date/tz.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/timerfd.h>

#include "app/app_support.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/schedule/wake.hpp"
#include "base/log.hpp"
#include "platform/inhibit.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_logind.hpp"
#include "support/stand_in_network_manager.hpp"

namespace tov::app {
namespace {

using LoginBus = tov::test::SessionBus;

class WakeLines {
public:
  WakeLines() : logger_(log::logger("tolvane::wake")), level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::info);
  }
  ~WakeLines() {
    logger_->sinks().pop_back();
    logger_->set_level(level_);
  }
  bool holds(std::string_view text) const {
    for (const auto& line : sink_->last_formatted())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  std::string all() const { return fmt::format("{}", fmt::join(sink_->last_formatted(), "\n")); }

private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
      std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  spdlog::level::level_enum level_;
};

class SchedulerLogind : public test::AppTest {
protected:
  void SetUp() override {
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
    logind_.emplace(bus_.address());
    ASSERT_TRUE(logind_->owned());
  }
  LoginBus bus_;
  std::optional<tov::test::StandInLogind> logind_;
};

TEST_F(SchedulerLogind, ARunningWakingQueueHoldsTheComputerAwakeAndSetsItsWake) {
  WakeLines lines;
  store::DownloadList list;
  list.items = {test::plain_item(1)};
  auto app = make(std::move(list));
  app->scheduler.keep_awake.system = platform::logind_keep_awake(bus_.address());
  wake::LocalTime local{36'000, {2026, 12, 17}, 4}; // Thursday 10:00:00
  app->scheduler.hooks.local = [&] { return local; };
  app->scheduler.hooks.start = [](App& app, std::uint64_t id) {
    app.find(id)->status = model::DownloadStatus::downloading;
  };
  app->scheduler.last = local;
  auto& plan = app->scheduler.wake_plan;
  plan.thread.reset();
  plan.hooks.zone = [] { return date::locate_zone("UTC"); };
  // Told that it wakes, so that no real alarm is set.
  plan.hooks.timer_maker = []() -> Result<WakeTimerFd> {
    return WakeTimerFd{platform::UniqueFd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)),
                       true};
  };
  plan.hooks.support = [] { return wake::WakeSupport::plugged_in_only; };
  wake::wake_plan_start(plan);
  auto& queue = app->queues[0];
  queue.items = {1};
  queue.schedule.start_at = model::TimeOfDay{10, 5, 0};
  queue.schedule.wake = true;
  start_queue(*app, 0);
  ASSERT_TRUE(tov::test::wait_until([&] {
    wake::tick(*app);
    return lines.holds("wake: keeping the computer awake") &&
           lines.holds(
               "wake: the computer wakes at 2026-12-17 10:04:00 UTC for the queue Main download queue");
  })) << lines.all();
  EXPECT_EQ(
      logind_->inhibit_reasons(),
      std::vector<std::string>{"Kestrun Download Manager is running the queue \"Main download queue\""});
  EXPECT_FALSE(logind_->locks_released());

  stop_queue(*app, 0);
  wake::tick(*app);
  EXPECT_TRUE(lines.holds("wake: no longer keeping the computer awake")) << lines.all();
  EXPECT_TRUE(tov::test::wait_until([&] { return logind_->locks_released(); }));
  app_teardown(std::move(app));
}

// A finished queue that asks to hang up takes the modem links down through
// NetworkManager (a stand-in on the test's bus) and still arms its power
// action; a wired link stays.
TEST_F(SchedulerLogind, AFinishedQueueHangsUpTheModemAndStillArmsItsPowerAction) {
  tov::test::StandInNetworkManager manager(bus_.address(), {"802-3-ethernet", "gsm"});
  ASSERT_TRUE(manager.owned());
  std::optional<tov::test::EnvGuard> manager_bus(std::in_place, "TOV_TEST_NETWORK_MANAGER_BUS",
                                                 bus_.address());
  store::DownloadList list;
  list.items = {test::plain_item(1)};
  list.items[0].status = model::DownloadStatus::complete;
  auto app = make(std::move(list));
  auto& queue = app->queues[0];
  queue.items = {1};
  queue.schedule.hang_up = true;
  queue.schedule.turn_off = model::PowerAction::sleep;
  start_queue(*app, 0);
  EXPECT_FALSE(app->queue_running(0)) << "its one download is complete: it ends at once";
  ASSERT_TRUE(manager.called().wait_for(1));
  EXPECT_EQ(manager.deactivated(), std::vector{tov::test::StandInNetworkManager::path_of(2)});
  ASSERT_TRUE(app->scheduler.power_action);
  EXPECT_EQ(app->scheduler.power_action->action, model::PowerAction::sleep);
  manager_bus.reset();
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
