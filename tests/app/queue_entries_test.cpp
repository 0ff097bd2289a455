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
#include "app/core/schedule/queue_entries.hpp"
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

// The snapshot itself: one state a download of the list, read from its
// status, the user's stops and this run's failures.
class EntryStates : public test::AppTest {};

TEST_F(EntryStates, EachDownloadIsSeenByItsStatusItsStopAndItsFailures) {
  using queue::EntryKind;
  store::DownloadList list;
  const std::pair<std::uint64_t, DownloadStatus> statuses[] = {
      {1, DownloadStatus::queued},  {2, DownloadStatus::downloading}, {3, DownloadStatus::stopped},
      {4, DownloadStatus::stopped}, {5, DownloadStatus::complete},    {6, DownloadStatus::error},
      {7, DownloadStatus::error}};
  for (const auto& [id, status] : statuses) {
    list.items.push_back(test::plain_item(id));
    list.items.back().status = status;
  }
  auto app = make(std::move(list));
  const auto now = std::chrono::steady_clock::now();
  app->user_paused = {3};
  app->scheduler.failures[6] = {now - 5s, 2};
  const queue::EntrySnapshot states = queue::entry_states(*app, now);
  EXPECT_EQ(states.size(), 7u);
  const struct {
    std::uint64_t id;
    queue::EntryState state;
  } cases[] = {
      {1, {EntryKind::ready}},
      {2, {EntryKind::running}},
      {3, {EntryKind::held}},
      {4, {EntryKind::ready}},
      {5, {EntryKind::done}},
      {6, {EntryKind::failed, {now - 5s, 2}}},
      {7, {EntryKind::failed, {now - 30s, 0}}},
      {99, {EntryKind::done}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(queue::entry_state(states, c.id), c.state) << c.id;
  app_teardown(std::move(app));
  auto empty = make();
  EXPECT_TRUE(queue::entry_states(*empty, now).empty()) << "an empty list";
  app_teardown(std::move(empty));
}

} // namespace
} // namespace tov::app
