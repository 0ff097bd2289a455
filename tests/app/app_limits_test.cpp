// The limits on downloads: the global limit split between the engine and the
// torrents, the download limit over a sliding window of hours, and the
// per-download limits pushed to running downloads.

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/schedule/download_limit.hpp"
#include "app/core/schedule/speed_limits.hpp"
#include "app/core/schedule/speed_split.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using test::snapshot_of;

// Each side gets what the other's rate leaves of the limit, but at least half. With 800,000 in use
// only 224,000 are left, so the half, 512,000, holds. With 100,000 in use 924,000 are left: the
// engine takes them as they are, the torrents 7 steps of 128,000, which is 896,000.
TEST(SpeedSplit, EachSideMayTakeWhatTheOtherLeaves) {
  constexpr std::uint64_t L = 1'024'000;
  struct Case {
    double other_rate;
    std::uint64_t torrents;
    std::uint64_t engine;
  } cases[] = {
      {0, 1'024'000, 1'024'000},
      {800'000, 512'000, 512'000},
      // 924,000 rounded down to a multiple of L / 8 for the torrents only.
      {100'000, 896'000, 924'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(torrent_share(L, c.other_rate), c.torrents) << c.other_rate;
    EXPECT_EQ(engine_share(L, c.other_rate), c.engine) << c.other_rate;
  }
  // The smallest limit also passes whole: its step is 128, and 1024 is a multiple of it, so the
  // rounding takes nothing away.
  EXPECT_EQ(torrent_share(1024, 0), 1024u);
  EXPECT_EQ(engine_share(1024, 0), 1024u);
}

TEST(SpeedSplit, TheLimitIsLiftedWhileTheUserIsAway) {
  settings::Settings s;
  s.global_limit_on = true;
  // Zero is taken as 1 KByte. It must not pass through as a rate of 0, which the split step uses
  // for a lifted limit.
  s.global_limit_kb = 0;
  EXPECT_EQ(global_limit(s, 120'000), 1024u);
  s.global_only_active = true;
  // An idle time counts as away from exactly 60,000 ms on. The 120,000 above changed nothing
  // because global_only_active was still off.
  EXPECT_EQ(global_limit(s, 59'999), 1024u);
  EXPECT_EQ(global_limit(s, 60'000), std::nullopt);
  EXPECT_EQ(global_limit(s, std::nullopt), 1024u); // the idle time can't be asked
  s.global_limit_on = false;
  EXPECT_EQ(global_limit(s, 0), std::nullopt);
}

TEST(SpeedSplit, ATorrentLimitRisesAtMostEveryThreeSecondsAndFallsAtOnce) {
  auto t0 = std::chrono::steady_clock::now();
  TorrentLimit previous{true, 500'000, t0};
  EXPECT_TRUE(torrent_limit_changes(previous, true, 400'000, t0));
  EXPECT_FALSE(torrent_limit_changes(previous, true, 500'000, t0 + 10s));
  // The three seconds run from the time kept in the previous limit: 2.9 s is too soon for a rise,
  // 3 s is enough. A fall or a switch-off passes even at t0.
  EXPECT_FALSE(torrent_limit_changes(previous, true, 600'000, t0 + 2900ms));
  EXPECT_TRUE(torrent_limit_changes(previous, true, 600'000, t0 + 3s));
  EXPECT_TRUE(torrent_limit_changes(previous, false, 0, t0));
  EXPECT_FALSE(torrent_limit_changes({false, 0, t0}, false, 0, t0));
}

class SplitStep : public test::AppTest {};

TEST_F(SplitStep, TheStepAppliesBothSharesAndLiftsThemWhenAway) {
  auto app = make();
  // The hooks capture these locals by reference, so the test sets the idle time between steps and
  // sees each limit handed to the torrent session.
  std::optional<std::uint32_t> idle = 0;
  std::vector<std::pair<bool, std::uint64_t>> session;
  app->hooks.idle_ms = [&] { return idle; };
  app->hooks.set_torrent_limit = [&](bool on, std::uint64_t value) { session.emplace_back(on, value); };
  app->settings.global_limit_on = true;
  app->settings.global_limit_kb = 1000;
  app->settings.global_only_active = true;
  auto t0 = std::chrono::steady_clock::now();
  speed_split_step(*app, t0);
  EXPECT_EQ(app->speed_split.engine_limiter->rate(), 1'024'000u);
  EXPECT_EQ(session.back(), std::pair(true, std::uint64_t{1'024'000}));
  {
    // The record has its own mutex, and its fields are read only while that is held.
    std::lock_guard lock(app->speed_split.torrent_limit_record->mutex);
    EXPECT_TRUE(app->speed_split.torrent_limit_record->on);
  }
  idle = 60'000;
  // Only one second after the limit was set, yet both sides are lifted: the three-second wait is
  // for rises between limits, not for switching off.
  speed_split_step(*app, t0 + 1s);
  EXPECT_EQ(app->speed_split.engine_limiter->rate(), 0u);
  EXPECT_EQ(session.back(), std::pair(false, std::uint64_t{0}));
  idle = 10;
  speed_split_step(*app, t0 + 2s);
  EXPECT_EQ(app->speed_split.engine_limiter->rate(), 1'024'000u);
}

TEST(DownloadLimitWindow, OldEntriesLeaveAndFutureOnesStopTheTrim) {
  auto t0 = std::chrono::steady_clock::now();
  std::deque<LimitEntry> history{{t0, 5}, {t0 + 10s, 7}, {t0 + 20s, 11}};
  // The window is 10 seconds, and an entry exactly that old leaves too: the one at t0 + 10s goes
  // with the one at t0, leaving 11. The trim shortens the deque itself.
  EXPECT_EQ(window_bytes(history, t0 + 20s, 10), 11u);
  EXPECT_EQ(history.size(), 1u);
  std::deque<LimitEntry> future{{t0 + 50s, 3}, {t0, 4}};
  // The trim works from the front and stops at the first entry it keeps. The future one at the
  // front therefore shields the 20-second-old one behind it, and both count: 3 + 4.
  EXPECT_EQ(window_bytes(future, t0 + 20s, 10), 7u);
}

TEST(DownloadLimitWindow, TheResumeTimeFollowsTheLanguagesClock) {
  std::tm local{};
  local.tm_year = 126;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 7;
  // A negative value lets mktime work out daylight saving time itself; a wrong fixed value could
  // shift the hour under test.
  local.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(resume_clock_text(at, "en"), "9:07 AM");
  EXPECT_EQ(resume_clock_text(at, "de"), "09:07");
  local.tm_hour = 21;
  at = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(resume_clock_text(at, "en"), "9:07 PM");
}

// Two downloads run on fake tasks and a third stands stopped, ready to be started while the limit
// holds. Times are offsets from t0_, so hours of the window pass without waiting.
class DownloadLimit : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    app_->settings.limits_on = true;
    app_->settings.limits_mb = 0;    // taken as 1 MByte
    app_->settings.limits_hours = 0; // taken as 1 hour
    for (std::uint64_t id = 1; id <= 3; ++id)
      app_->items.push_back(test::plain_item(id));
    tasks_ = {test::run_fake(app_->items[0]), test::run_fake(app_->items[1])};
    app_->items[2].status = model::DownloadStatus::stopped;
  }
  // One pass: the tasks report `bytes` each, then the limit step runs.
  void pass(std::uint64_t bytes, std::chrono::steady_clock::time_point at,
            std::uint8_t status = download::k_downloading) {
    // The count is each task's running total, not an increase, and both tasks get the same one, so
    // the limit sees twice the difference between two passes.
    for (auto& task : tasks_)
      task->snapshot = snapshot_of(status, bytes);
    // The poll goes first, so that the limit step counts the bytes of this pass and can stop the
    // downloads in it.
    poll_downloads(*app_, at);
    download_limit_step(*app_, at);
  }
  std::unique_ptr<App> app_;
  std::vector<std::shared_ptr<test::FakeTask>> tasks_;
  std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
};

TEST_F(DownloadLimit, ReachingTheCapStopsTheRunningAndHoldsBackNewStarts) {
  pass(0, t0_); // first sight counts nothing
  pass(400'000, t0_ + 300ms);
  // Two tasks at 500,000 make 1,000,000, still under the cap of 1,048,576.
  pass(500'000, t0_ + 600ms); // same second: one history entry
  ASSERT_EQ(app_->download_limit.history.size(), 1u);
  EXPECT_EQ(app_->download_limit.history.front().bytes, 1'000'000u);
  EXPECT_FALSE(app_->download_limit.reached);
  pass(530'000, t0_ + 1500ms); // 1,060,000 >= 1 MiB
  ASSERT_TRUE(app_->download_limit.reached);
  EXPECT_EQ(app_->download_limit.stopped, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(tasks_[0]->stops, 1);
  EXPECT_EQ(app_->items[0].status, model::DownloadStatus::queued);
  const auto* limit = first_ask(*app_, AskKind::limit_notice);
  ASSERT_TRUE(limit);
  const auto& lines = std::get<LimitNotice>(limit->data);
  // The notice quotes the settings as they are stored, 0 and 0, although the step counts with 1
  // and 1.
  EXPECT_EQ(lines.reached, "The download limit (0 MBytes every 0 hours) has been reached.");
  EXPECT_TRUE(lines.resume.starts_with("Downloads stopped and will resume automatically at "));
  // A further download is held back while the limit holds.
  start_download(*app_, 3);
  EXPECT_EQ(app_->items[2].status, model::DownloadStatus::queued);
  EXPECT_FALSE(app_->items[2].runtime.task);
  // The tasks report stopped: they show Stopped and stay held.
  pass(530'000, t0_ + 1600ms, download::k_stopped);
  EXPECT_EQ(app_->items[0].status, model::DownloadStatus::stopped);
  // The two it stopped and the one held back wait for the release.
  EXPECT_EQ(app_->download_limit.stopped.size(), 3u);
}

TEST_F(DownloadLimit, TheWindowMovingOnOrTheLimitSwitchedOffReleases) {
  for (bool switch_off : {false, true}) {
    // A second call replaces the app and the tasks, so each turn starts with an empty history and
    // no limit reached.
    SetUp();
    pass(0, t0_);
    pass(600'000, t0_ + 1s);
    ASSERT_TRUE(app_->download_limit.reached);
    drop_asks(*app_, AskKind::remove);
    // Its id stays on the limit's list, so the release meets an id that no item has.
    app_->items.erase(app_->items.begin()); // removed while held: skipped
    if (switch_off) {
      app_->settings.limits_on = false;
      download_limit_step(*app_, t0_ + 2s);
    } else {
      // The bytes were counted at t0_ + 1s, so a window of 3600 seconds has left them behind by
      // now.
      download_limit_step(*app_, t0_ + 3602s);
    }
    EXPECT_FALSE(app_->download_limit.reached) << switch_off;
    EXPECT_TRUE(app_->download_limit.stopped.empty());
    EXPECT_EQ(app_->find(2)->status, model::DownloadStatus::stopped); // no engine here: it stays
  }
}

// A download started by hand while the limit holds waits on the limit's
// list, says so in its log, and is started by the release.
TEST_F(DownloadLimit, ADownloadStartedWhileTheLimitHoldsWaitsForTheRelease) {
  pass(0, t0_);
  // Twice 600,000 is 1,200,000, over the cap in a single pass.
  pass(600'000, t0_ + 1s);
  ASSERT_TRUE(app_->download_limit.reached);
  start_download(*app_, 3);
  start_download(*app_, 3); // once on the list
  EXPECT_EQ(app_->download_limit.stopped, (std::vector<std::uint64_t>{1, 2, 3}));
  const model::Item& held = *app_->find(3);
  EXPECT_EQ(held.status, model::DownloadStatus::queued);
  ASSERT_FALSE(held.log.empty());
  EXPECT_EQ(held.log.back().text, "Waiting: the download limit is reached (Scheduler)");
  // The setting alone releases nothing; the next limit step sees it and starts what is on the
  // list.
  app_->settings.limits_on = false;
  download_limit_step(*app_, t0_ + 2s);
  EXPECT_TRUE(app_->download_limit.stopped.empty());
  // The release started it (no engine here: it shows Stopped, as the others).
  EXPECT_EQ(app_->find(3)->status, model::DownloadStatus::stopped);
}

TEST_F(DownloadLimit, ABytesCountThatWentDownAddsNothing) {
  pass(0, t0_);
  pass(500'000, t0_ + 1s);
  // The fall adds nothing but becomes the new base: from 10 to 20 is 10 bytes for each of two
  // tasks, the 20 in the sum. The 1,000,000 before it stay counted.
  pass(10, t0_ + 3s);
  pass(20, t0_ + 5s);
  std::uint64_t total = 0;
  for (const auto& entry : app_->download_limit.history)
    total += entry.bytes;
  EXPECT_EQ(total, 1'000'000u + 20u);
}

TEST_F(DownloadLimit, WithoutWarningNoNoticeAppears) {
  // The setting silences the notice only; the limit is still reached.
  app_->settings.limits_warn = false;
  pass(0, t0_);
  pass(600'000, t0_ + 1s);
  EXPECT_TRUE(app_->download_limit.reached);
  EXPECT_FALSE(has_ask(*app_, AskKind::limit_notice));
}

class SpeedLimits : public test::AppTest {};

TEST_F(SpeedLimits, RunningDownloadsTakeTheCurrentLimits) {
  auto app = make();
  // The third item gets no task, so the limits are also applied with a download that isn't running
  // in the list.
  for (std::uint64_t id = 1; id <= 3; ++id)
    app->items.push_back(test::plain_item(id));
  auto one = test::run_fake(app->items[0]);
  auto own = test::run_fake(app->items[1]);
  app->items[1].own_limit = 5000;
  app->settings.speed_limit_on = true;
  // Zero is taken as 1 KByte when the limit is handed out, and the stored setting stays 0.
  app->settings.speed_limit_kb = 0;
  apply_speed_limits(*app);
  EXPECT_EQ(one->limits.back(), 1024u);
  EXPECT_EQ(own->limits.back(), 5000u);
  app->settings.speed_limit_on = false;
  // Lifting has to be pushed as well: the running task is told that it has no limit, while a
  // download's own limit outlasts the general one.
  apply_speed_limits(*app);
  EXPECT_EQ(one->limits.back(), std::nullopt);
  EXPECT_EQ(own->limits.back(), 5000u);
  EXPECT_EQ(app->settings.speed_limit_kb, 0u);
}

} // namespace
} // namespace tov::app
