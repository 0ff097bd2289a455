// How a running queue sees each of its downloads, on real downloads from a
// private nginx on 127.0.0.1 and the commands a user gives: one the user
// stopped stays stopped while the queue runs, one stopped without the user
// (as the list was loaded) is started, one that failed before this run is
// tried at once, and one that fails waits 30 s on the scheduler's clock
// between its tries, which are counted.

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/core/app/commands.hpp"
#include "served_app_support.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;

class QueueEntries : public test::ServedAppTest {
protected:
  model::Item item(std::uint64_t id, const std::string& path, DownloadStatus status) {
    model::Item item = test::plain_item(id);
    item.url = url(path);
    item.file_name = "file" + std::to_string(id);
    item.dest = dir_ / "dl" / item.file_name;
    item.status = status;
    return item;
  }
  static std::size_t tries(const model::Item& item) {
    return std::ranges::count_if(item.log, [](const auto& entry) { return entry.text == "Started"; });
  }
};

TEST_F(QueueEntries, ARunningQueueStartsWhatItMayAndLeavesWhatTheUserStopped) {
  serve("big.bin", std::string(400'000, 'x'));
  std::filesystem::create_directories(dir_ / "dl");
  store::DownloadList list;
  list.items = {item(1, "/slow/big.bin", DownloadStatus::queued),
                item(2, "/slow/big.bin", DownloadStatus::stopped),
                item(3, "/gone.bin", DownloadStatus::error)};
  auto app = make(std::move(list));
  app->engine = engine_;
  auto now = std::chrono::steady_clock::now();
  app->scheduler.hooks.monotonic = [&] { return now; };
  app->queues[0].items = {1, 2, 3};

  run_command(*app, command::StartQueue{0});
  ASSERT_TRUE(step_until(*app, [&] {
    return app->find(1)->status == DownloadStatus::downloading &&
           app->find(2)->status == DownloadStatus::downloading &&
           app->find(3)->status == DownloadStatus::error && tries(*app->find(3)) == 1;
  })) << "the queued one, the one stopped as loaded, and the one failed before this run, at once";

  run_command(*app, command::Stop{}, true, 1);
  ASSERT_TRUE(step_until(*app, [&] { return app->find(1)->status == DownloadStatus::stopped; }));
  now += 31s;
  ASSERT_TRUE(step_until(*app, [&] {
    return tries(*app->find(3)) == 2 && app->find(3)->status == DownloadStatus::error &&
           !app->find(3)->runtime.task;
  })) << "a failed one is tried again after 30 s";
  for (int i = 0; i < 20; ++i)
    app_logic_step(*app);
  EXPECT_EQ(app->find(1)->status, DownloadStatus::stopped) << "what the user stopped stays stopped";
  EXPECT_EQ(tries(*app->find(1)), 1u);
  EXPECT_TRUE(app->queue_running(0));
  EXPECT_EQ(app->scheduler.failures[3].count, 2u);

  now += 10s;
  for (int i = 0; i < 20; ++i)
    app_logic_step(*app);
  EXPECT_EQ(tries(*app->find(3)), 2u) << "not again before 30 s more";

  run_command(*app, command::StopAll{});
  ASSERT_TRUE(step_until(*app, [&] { return app->find(2)->status != DownloadStatus::downloading; }));
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
