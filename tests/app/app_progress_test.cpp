// Progress of running downloads as the logic step applies it: sizes, final
// paths and categories, the smoothed rate, the task's log lines, and the end
// of a task with its status, error sentence and place in this pass's lists.

#include "app/core/app/progress.hpp"

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/model/item_log.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using test::snapshot_of;

class Progress : public test::AppTest {
protected:
  model::Item& add(std::uint64_t id) {
    app_->items.push_back(test::plain_item(id));
    return app_->items.back();
  }
  std::unique_ptr<App> app_ = make();
  std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
};

TEST_F(Progress, UnknownSizeBecomesTheBytesDoneOnCompletion) {
  auto& item = add(1);
  auto task = test::run_fake(item);
  task->snapshot = snapshot_of(download::k_downloading, 700);
  poll_downloads(*app_, t0_);
  EXPECT_FALSE(item.size);
  EXPECT_EQ(item.downloaded, 700u);
  item.error = "an old failure";
  task->snapshot = snapshot_of(download::k_complete, 1000);
  auto pass = poll_downloads(*app_, t0_ + 1s);
  EXPECT_EQ(item.size, 1000u);
  EXPECT_EQ(item.status, model::DownloadStatus::complete);
  EXPECT_FALSE(item.error);
  EXPECT_FALSE(item.runtime.task);
  EXPECT_EQ(pass.completed, std::vector<std::uint64_t>{1});
  EXPECT_FALSE(pass.any_running);
  EXPECT_TRUE(app_->list_dirty);
}

TEST_F(Progress, EndsSortIntoCompletedFailedOrNeither) {
  struct Case {
    std::uint8_t status;
    model::DownloadStatus result;
    bool completed;
    bool failed;
  } cases[] = {
      {download::k_complete, model::DownloadStatus::complete, true, false},
      {download::k_failed, model::DownloadStatus::error, false, true},
      {download::k_stopped, model::DownloadStatus::stopped, false, false},
      {download::k_verifying, model::DownloadStatus::downloading, false, false},
  };
  for (const auto& c : cases) {
    app_->items.clear();
    auto& item = add(1);
    auto task = test::run_fake(item);
    task->snapshot = snapshot_of(c.status, 10, 10);
    auto pass = poll_downloads(*app_, t0_);
    EXPECT_EQ(item.status, c.result) << int(c.status);
    EXPECT_EQ(pass.completed.size(), c.completed ? 1u : 0u) << int(c.status);
    EXPECT_EQ(pass.failed.size(), c.failed ? 1u : 0u) << int(c.status);
    EXPECT_EQ(pass.any_running, c.status < download::k_complete);
  }
}

TEST_F(Progress, AFailureCarriesTheUsersSentenceOrTheTasksText) {
  auto& item = add(1);
  auto task = test::run_fake(item);
  auto failed = snapshot_of(download::k_failed, 0);
  failed.error = download::EngineError::Status{404};
  task->snapshot = failed;
  poll_downloads(*app_, t0_);
  EXPECT_EQ(item.error, "the server answered 404 Not Found");
  task = test::run_fake(item);
  failed.error.reset();
  failed.failure = "the helper ended";
  task->snapshot = failed;
  poll_downloads(*app_, t0_);
  EXPECT_EQ(item.error, "the helper ended");
}

TEST_F(Progress, ANewFinalPathRenamesAndRechoosesTheCategoryOnce) {
  auto& item = add(1);
  item.dest = "/d/page";
  item.name_from_url = true;
  auto task = test::run_fake(item);
  auto snapshot = snapshot_of(download::k_downloading, 1);
  snapshot.final_path = "/d/song.mp3";
  task->snapshot = snapshot;
  poll_downloads(*app_, t0_);
  EXPECT_EQ(item.file_name, "song.mp3");
  EXPECT_EQ(item.dest, "/d/song.mp3");
  EXPECT_EQ(item.category.kind, model::CategoryKind::music);
  EXPECT_FALSE(item.name_from_url);
  // The same path again, or a name the user chose, keeps the category.
  item.category = model::Category{};
  snapshot.final_path = "/d/other.zip";
  task->snapshot = snapshot;
  poll_downloads(*app_, t0_);
  EXPECT_EQ(item.file_name, "other.zip");
  EXPECT_EQ(item.category.kind, model::CategoryKind::general);
}

TEST_F(Progress, TheRateStartsRawThenMixesAndIgnoresCloseFrames) {
  auto& item = add(1);
  auto task = test::run_fake(item);
  auto at = [&](std::uint64_t bytes, std::chrono::milliseconds when) {
    task->snapshot = snapshot_of(download::k_downloading, bytes);
    poll_downloads(*app_, t0_ + when);
    return item.runtime.speed;
  };
  EXPECT_EQ(at(0, 0ms), 0);
  // A task that publishes only its count (no plan, no connections): its first
  // count is what it had, never speed.
  EXPECT_EQ(at(1000, 1000ms), 0);
  EXPECT_DOUBLE_EQ(at(2000, 2000ms), 1000); // first figure: raw
  EXPECT_DOUBLE_EQ(at(6000, 2200ms), 1000); // under 0.5 s: unchanged
  EXPECT_DOUBLE_EQ(at(4000, 3000ms), 0.4 * 2000 + 0.6 * 1000);
  EXPECT_DOUBLE_EQ(at(0, 4000ms), 0.6 * (0.4 * 2000 + 0.6 * 1000)); // bytes went down: rate 0
}

TEST_F(Progress, NewLogLinesAreCopiedOnceAndTheListKeepsFifty) {
  auto& item = add(1);
  auto task = test::run_fake(item);
  auto snapshot = snapshot_of(download::k_downloading, 0);
  for (std::uint64_t n = 1; n <= 60; ++n)
    snapshot.log.push_back({"line " + std::to_string(n), n, 0, 0});
  // 2026-01-01 as a Windows file time.
  std::uint64_t filetime = (1767225600ULL + 11644473600ULL) * 10'000'000ULL;
  snapshot.log.back().time_low = static_cast<std::uint32_t>(filetime);
  snapshot.log.back().time_high = static_cast<std::uint32_t>(filetime >> 32);
  task->snapshot = snapshot;
  poll_downloads(*app_, t0_);
  poll_downloads(*app_, t0_ + 1s);
  ASSERT_EQ(item.log.size(), model::k_item_log_limit);
  EXPECT_EQ(item.log.front().text, "line 11");
  EXPECT_EQ(item.log.back().text, "line 60");
  EXPECT_EQ(item.log.back().time, 1767225600u);
  EXPECT_EQ(item.log.front().time, 0u); // before 1970
  EXPECT_EQ(item.runtime.log_seen, 60u);
}

TEST_F(Progress, TheServerRecordSaturatesItsRoundTrip) {
  auto& item = add(1);
  auto task = test::run_fake(item);
  auto snapshot = snapshot_of(download::k_downloading, 0);
  snapshot.server = server::ServerReport{std::chrono::seconds(5'000'000), "cdn", true,
                                         boost::asio::ip::make_address("127.0.0.1")};
  task->snapshot = snapshot;
  poll_downloads(*app_, t0_);
  ASSERT_TRUE(item.server);
  EXPECT_EQ(item.server->rtt_ms, 4294967295u);
  EXPECT_EQ(item.server->cdn, "cdn");
  EXPECT_TRUE(item.server->proxied);
  EXPECT_EQ(item.server->ip->to_string(), "127.0.0.1");
  // A snapshot without a report keeps the record.
  task->snapshot = snapshot_of(download::k_downloading, 1);
  poll_downloads(*app_, t0_);
  EXPECT_TRUE(item.server);
}

} // namespace
} // namespace tov::app
