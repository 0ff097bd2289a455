// The scheduler against a real server: the clock is the test's, the
// downloads are real transfers from a private nginx on 127.0.0.1 that
// counts what it serves at once. A queue starts at its time and keeps its
// number of files at once on the wire, a stop time stops its transfers,
// and a failing address is retried as often as the schedule says, 30 s
// apart on the scheduler's clock.
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/schedule/wake.hpp"
#include "app_support.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "ipc/envelope.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;

// Seconds since midnight, the unit of the scheduler's local clock: `at(10, 0, 5)` is 36005.
constexpr std::uint32_t at(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second);
}

// The fixture joins real transfers to a clock that moves only when a test moves it. Tests set the
// time with `tick_at` and let the transfers progress with `step_until`, which leaves both clocks
// where they are.
class SchedulerServed : public test::AppTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    std::filesystem::create_directories(nginx_.root() / "slow");
    // At 128k a second each 256 KiB file takes about two seconds, long enough for transfers that
    // run side by side to be seen together. The seed differs per file, and so does the content.
    for (int n = 1; n <= 4; ++n)
      std::ofstream(nginx_.root() / "slow" / fmt::format("f{}.bin", n), std::ios::binary)
          << tov::test::random_bytes(256 * 1024, static_cast<std::uint32_t>(n));
  }
  // A test that reaches its end has already torn down its app. The engine was created on the
  // runtime, so it is let go before the runtime stops.
  void TearDown() override {
    engine_.reset();
    runtime_->stop();
  }

  std::unique_ptr<App> make_app() {
    store::DownloadList list;
    list.settings.max_connections = 1; // one transfer per download on the server
    auto app = make(std::move(list));
    app->engine = engine_;
    // The local clock decides start and stop times, the monotonic one the pause between retries.
    // The hooks capture the fixture, so the app must not outlive it.
    app->scheduler.hooks.local = [this] { return local_; };
    app->scheduler.hooks.monotonic = [this] { return now_; };
    // Replaces the scheduler's way of starting a download, so it has to start it for real after
    // noting the id and the time.
    app->scheduler.hooks.start = [this](App& app, std::uint64_t id) {
      starts_.push_back({id, now_});
      start_download(app, id);
    };
    // Times up to `last` count as past. With 10:00:00 here, a start at 10:00:05 is still to come
    // and one at 09:00 is not caught up.
    app->scheduler.last = local_;
    return app;
  }
  // Waiting downloads of the first queue, one per address.
  void add_waiting(App& app, std::initializer_list<std::string_view> paths) {
    for (auto path : paths) {
      ipc::Envelope request;
      request.url = fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
      // Leaves the download waiting in the queue, so that its start is the scheduler's doing.
      request.later = true;
      ASSERT_TRUE(add_download(app, request, AddSource::command_line));
    }
  }
  // Transfers the server is writing now, less the question itself.
  int serving() const {
    // nginx counts the status request itself among the responses being written, so "Writing: 3"
    // means two transfers. An answer that does not match gives -1, which cannot be mistaken for an
    // idle server.
    const std::string status =
        tov::test::output_of(fmt::format("curl -s http://127.0.0.1:{}/status", nginx_.port()));
    static const std::regex writing(R"(Writing: (\d+))");
    std::smatch found;
    return std::regex_search(status, found, writing) ? std::stoi(found[1]) - 1 : -1;
  }
  int running(const App& app) const {
    return static_cast<int>(
        std::ranges::count_if(app.items, [](const auto& i) { return bool(i.runtime.task); }));
  }
  template <class Done> bool step_until(App& app, Done done) {
    return tov::test::wait_until(
        [&] {
          // Nothing else drives the app in these tests, so the step comes before each look at the
          // condition.
          app_logic_step(app);
          return done();
        },
        std::chrono::seconds(90));
  }
  // Moves the local clock within the same day and runs a single step; the monotonic clock stays
  // put.
  void tick_at(App& app, std::uint32_t seconds) {
    local_.seconds_of_day = seconds;
    app_logic_step(app);
  }

  tov::test::Nginx nginx_{dir_ / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { limit_rate 128k; }
      # Missing: each start fails at once (a server error would be tried
      # again inside the start, for seconds, before the start fails).
      location = /fail { return 404; }
      location = /status { stub_status; }
    })"};
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
  // Thursday 2026-12-17, 10:00.
  wake::LocalTime local_{at(10, 0, 0), {2026, 12, 17}, 4};
  wake::MonotonicTime now_ = wake::MonotonicTime{} + 1h;
  // Kept on the monotonic clock, the one that retries are spaced by.
  struct Start {
    std::uint64_t id;
    wake::MonotonicTime at;
  };
  std::vector<Start> starts_;
};

TEST_F(SchedulerServed, AQueueStartsAtItsTimeAndKeepsItsFilesAtOnceOnTheWire) {
  auto app = make_app();
  add_waiting(*app, {"/slow/f1.bin", "/slow/f2.bin", "/slow/f3.bin", "/slow/f4.bin"});
  auto& queue = app->queues[0];
  queue.files_at_once = 2;
  queue.schedule.start_at = model::TimeOfDay{10, 0, 5};
  tick_at(*app, at(10, 0, 4));
  EXPECT_FALSE(app->queue_running(0));
  EXPECT_EQ(running(*app), 0);
  tick_at(*app, at(10, 0, 5));
  EXPECT_TRUE(app->queue_running(0));
  int most_served = 0, most_running = 0;
  // The queue ends by itself once its four files are done. The peaks are sampled after each step,
  // so a third transfer started too early would raise them above 2.
  ASSERT_TRUE(step_until(*app, [&] {
    most_running = std::max(most_running, running(*app));
    most_served = std::max(most_served, serving());
    return !app->queue_running(0);
  }));
  // Exactly 2 says both that the limit was reached and that it was not passed.
  EXPECT_EQ(most_running, 2);
  EXPECT_EQ(most_served, 2) << "two transfers at a time on the server";
  EXPECT_EQ(starts_.size(), 4u);
  for (const auto& item : app->items)
    EXPECT_EQ(item.status, DownloadStatus::complete) << item.file_name << ": " << item.error.value_or("");
  app_teardown(std::move(app));
}

TEST_F(SchedulerServed, AStopTimeStopsTheTransfersAndAnEarlierStartWaitsForTheNextDay) {
  auto app = make_app();
  add_waiting(*app, {"/slow/f1.bin", "/slow/f2.bin"});
  auto& queue = app->queues[0];
  // 09:00 lies before the program's start: nothing starts today.
  queue.schedule.start_at = model::TimeOfDay{9, 0, 0};
  queue.schedule.stop_at = model::TimeOfDay{10, 0, 3};
  tick_at(*app, at(10, 0, 1));
  EXPECT_FALSE(app->queue_running(0));
  EXPECT_EQ(running(*app), 0);
  // Started on start-up instead, it runs until its stop time.
  queue.start_pending = true;
  // The pending start takes effect at the next step, whatever the queue's start time says.
  tick_at(*app, at(10, 0, 2));
  ASSERT_TRUE(app->queue_running(0));
  // Both transfers must be on the wire before the stop time comes, or stopping them would prove
  // nothing.
  ASSERT_TRUE(step_until(*app, [&] { return serving() == 2; }));
  tick_at(*app, at(10, 0, 3));
  EXPECT_FALSE(app->queue_running(0));
  // The queue is off at once, but its tasks and connections take a little longer to end.
  ASSERT_TRUE(step_until(*app, [&] { return running(*app) == 0 && serving() == 0; }));
  for (const auto& item : app->items)
    EXPECT_EQ(item.status, DownloadStatus::stopped) << item.file_name;
  app_teardown(std::move(app));
}

TEST_F(SchedulerServed, AFailingAddressIsStartedAsOftenAsItsRetriesThirtySecondsApart) {
  auto app = make_app();
  add_waiting(*app, {"/fail"});
  // The number counts all starts, the first included: 3 gives three starts, not four.
  app->queues[0].schedule.retries = 3;
  app->set_queue_running(0, true);
  // Three starts 30 s apart span 60 s, or six advances of 10 s, so ten rounds leave room to spare.
  // The bound keeps a queue that never ends from looping forever.
  for (int round = 0; round < 10 && app->queue_running(0); ++round) {
    // The failed start has to be over before the clock moves on, so that the wait is counted from
    // a finished attempt.
    ASSERT_TRUE(step_until(*app, [&] { return running(*app) == 0; }));
    now_ += 10s; // the scheduler's clock, not the test's
    tick_at(*app, at(10, 0, 10 + round));
  }
  EXPECT_FALSE(app->queue_running(0)) << "done once the retries are used up";
  ASSERT_EQ(starts_.size(), 3u);
  for (std::size_t i = 1; i < starts_.size(); ++i)
    EXPECT_GE(starts_[i].at - starts_[i - 1].at, 30s);
  EXPECT_EQ(app->items[0].status, DownloadStatus::error);
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
