// The job's status record: its log, snapshots, connection entries, and the
// final status a job's outcome leaves.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/wait.hpp"
#include "engine/download/job.hpp"
#include "engine/download/job_shared.hpp"

namespace tov::download {
namespace {

url::Url job_address(std::string_view text) {
  return *url::Url::parse(text);
}

JobRequest request() {
  return JobRequest{Destination::folder("/tmp"), {}, job_address("https://user:pw@example.com/a.zip")};
}

TEST(JobLog, FiftyFirstLineDropsTheFirst) {
  JobShared shared(job_address("https://example.com/"));
  for (int i = 1; i <= 51; ++i)
    log_line(shared, "line " + std::to_string(i));
  auto snap = *job_snapshot(shared);
  ASSERT_EQ(snap.log.size(), 50u);
  EXPECT_EQ(snap.log.front().text, "line 2");
  EXPECT_EQ(snap.log.back().number, 51u);
  log_text(shared, "next");
  EXPECT_EQ(job_snapshot(shared)->log.back().number, 52u);
  // 100-ns units since 1601: after 2020-01-01 (132223104000000000).
  EXPECT_GT(snap.log.back().time(), 132'223'104'000'000'000u);
}

TEST(JobSnapshot, FreshJobAndRangedDownloadedCount) {
  JobShared shared(job_address("https://example.com/"));
  auto fresh = *job_snapshot(shared);
  EXPECT_EQ(fresh.status, k_starting);
  EXPECT_FALSE(fresh.size);
  EXPECT_EQ(fresh.downloaded, 0u);
  EXPECT_TRUE(fresh.connections.empty());
  EXPECT_TRUE(fresh.log.empty());
  EXPECT_EQ(fresh.resumable, k_undecided);
  EXPECT_FALSE(fresh.server);

  shared.state().single_stream_bytes = 7;
  shared.publish(Change::counters);
  EXPECT_EQ(job_snapshot(shared)->downloaded, 7u);

  {
    shared.plan() = planner::new_planner(100, 10);
    planner::next_range(*shared.plan(), 0, std::nullopt);
    planner::advance_slot(*shared.plan(), 0, 0, 30);
    planner::commit_slot(*shared.plan(), 0, 20);
  }
  shared.buffered = 10;
  shared.publish(Change::counters);
  auto ranged = *job_snapshot(shared);
  EXPECT_EQ(ranged.downloaded, 30u); // 20 confirmed + 10 buffered
  ASSERT_EQ(ranged.segments.size(), 1u);
  EXPECT_EQ(ranged.segments[0], std::make_tuple(0ull, 20ull, 100ull));
  EXPECT_EQ(busy_slots(shared), 1u);
  EXPECT_TRUE(first_worker_busy(shared));
  release_slot(shared, 0);
  EXPECT_EQ(busy_slots(shared), 0u);
}

TEST(JobConnections, UnknownIdIsAppended) {
  JobShared shared(job_address("https://example.com/"));
  connection_done(shared, 3);
  connection_failed(shared, 1, EngineError::ShortBody{});
  connection_limited(shared, 3, "example.com", 2);
  auto snap = *job_snapshot(shared);
  ASSERT_EQ(snap.connections.size(), 2u);
  EXPECT_EQ(snap.connections[0].id, 3u);
  EXPECT_EQ(snap.connections[0].state.kind, ConnectionState::Kind::limited);
  EXPECT_EQ(snap.connections[0].state.allowed, 2u);
  EXPECT_EQ(snap.connections[1].state.error, EngineError(EngineError::ShortBody{}));
}

TEST(MarkDownloading, ResumableFromRangesAndSize) {
  JobShared shared(job_address("https://example.com/"));
  mark_downloading(shared, "/t/a", 10, true);
  EXPECT_EQ(job_snapshot(shared)->resumable, k_resumable);
  mark_downloading(shared, "/t/a", 10, false);
  EXPECT_EQ(job_snapshot(shared)->resumable, k_undecided);
  mark_downloading(shared, "/t/a", std::nullopt, false);
  auto snap = *job_snapshot(shared);
  EXPECT_EQ(snap.resumable, k_not_resumable);
  EXPECT_EQ(snap.status, k_downloading);
  EXPECT_EQ(snap.final_path, std::filesystem::path("/t/a"));
}

struct OutcomeCase {
  const char* name;
  JobOutcome outcome;
  std::uint8_t status;
  std::string last_line;
  bool keeps_error;
};

class Outcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, LogLineThenStatus) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  JobOutcome outcome = GetParam().outcome;
  DownloadPath path = [outcome](JobRequest, EngineSettings, std::shared_ptr<JobShared>,
                                CancelToken) -> Task<JobOutcome> { co_return outcome; };
  JobHandle handle = start_job(**runtime, request(), default_settings(), std::move(path));
  auto shared = handle.shared;
  auto waited = (*runtime)->block_on(wait_job(std::move(handle)));
  ASSERT_TRUE(waited);
  EXPECT_EQ(*waited, GetParam().outcome);
  auto snap = *job_snapshot(*shared);
  EXPECT_EQ(snap.status, GetParam().status);
  ASSERT_FALSE(snap.log.empty());
  EXPECT_EQ(snap.log.back().text, GetParam().last_line);
  EXPECT_EQ(snap.error.has_value(), GetParam().keeps_error);
  EXPECT_EQ(snap.failure.has_value(), GetParam().keeps_error);
  if (GetParam().keeps_error) {
    EXPECT_EQ(snap.failure, snap.error->message());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Outcome,
    testing::Values(OutcomeCase{"complete", Completed{"/t/a.zip", 5}, k_complete, "Complete: /t/a.zip",
                                false},
                    OutcomeCase{"stopped", std::unexpected(EngineError(EngineError::Cancelled{})), k_stopped,
                                "Stopped", false},
                    OutcomeCase{"failed", std::unexpected(EngineError(EngineError::Status{404})), k_failed,
                                "Failed: server answered 404 Not Found", true}),
    [](const auto& info) { return info.param.name; });

Task<JobOutcome> wait_for_stop(JobRequest, EngineSettings, std::shared_ptr<JobShared>, CancelToken token) {
  auto slept = co_await sleep(std::chrono::hours(1), token);
  if (!slept)
    co_return std::unexpected(EngineError(EngineError::Cancelled{}));
  co_return Completed{};
}

TEST(JobCancel, StoppingTheTokenStopsTheJob) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  JobHandle handle = start_job(**runtime, request(), default_settings(), &wait_for_stop);
  auto shared = handle.shared;
  handle.cancel.stop();
  auto waited = (*runtime)->block_on(wait_job(std::move(handle)));
  ASSERT_TRUE(waited);
  EXPECT_EQ(*waited, JobOutcome(std::unexpected(EngineError(EngineError::Cancelled{}))));
  auto snap = *job_snapshot(*shared);
  EXPECT_EQ(snap.status, k_stopped);
  EXPECT_EQ(snap.log.back().text, "Stopped");
  EXPECT_FALSE(snap.failure);
}

TEST(JobSnapshot, TakenWhileTheJobWritesIsConsistent) {
  // Snapshots from another thread while workers log and move counters.
  JobShared shared(job_address("https://example.com/"));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      log_line(shared, "x");
      connection_done(shared, static_cast<std::uint32_t>(i % 4));
      ++shared.buffered;
      shared.publish(Change::counters);
    }
    done = true;
  });
  while (!done) {
    auto snap = *job_snapshot(shared);
    EXPECT_LE(snap.log.size(), k_log_limit);
    EXPECT_LE(snap.connections.size(), 4u);
  }
  writer.join();
  EXPECT_EQ(job_snapshot(shared)->log.back().number, 2000u);
}

TEST(AddressForLog, MasksThePassword) {
  EXPECT_EQ(address_for_log(job_address("https://user:pw@example.com/a")), "https://user:****@example.com/a");
  EXPECT_EQ(address_for_log(job_address("https://example.com/a")), "https://example.com/a");
  EXPECT_TRUE(scheme_supported(job_address("ftpes://h/x")));
  EXPECT_FALSE(scheme_supported(job_address("file:///x")));
}

} // namespace
} // namespace tov::download
