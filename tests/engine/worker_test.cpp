// Connection workers running whole transfers through the runner against a
// real nginx and a scripted server on 127.0.0.1: several connections, a
// server that ignores ranges, refusals that teach a host's connection limit,
// retries, a file that changes on the server, and the errors that end a
// transfer.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/hosts.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/worker.hpp"
#include "http_fixture.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "worker_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* k_servers = R"(
  server {
    listen 127.0.0.1:{port};
    root {root};
    location /noranges/ { max_ranges 0; }
    location /slow/ { limit_rate 64k; }
  }
)";

bool log_has(JobShared& job, const std::string& text) {
  for (const auto& entry : job.state().log)
    if (entry.text.find(text) != std::string::npos)
      return true;
  return false;
}

std::string log_of(JobShared& job) {
  std::string all;
  for (const auto& entry : job.state().log)
    all += entry.text + "\n";
  return all;
}

class WorkerTest : public http::test::HttpFixture {
protected:
  static constexpr std::uint64_t k_size = 3 * 1'048'576 + 4'321;

  void TearDown() override {
    wait_for_dropped_answers();
    http::test::HttpFixture::TearDown();
  }

  void start_nginx() {
    nginx = std::make_unique<tov::test::Nginx>(server_dir.path(), k_servers);
    tov::test::write_file(nginx->root() / "file.bin", body);
    fs::create_directories(nginx->root() / "noranges");
    tov::test::write_file(nginx->root() / "noranges/file.bin", body);
    fs::create_directories(nginx->root() / "slow");
    tov::test::write_file(nginx->root() / "slow/file.bin", body);
    ASSERT_TRUE(nginx->start()) << nginx->error_log();
  }
  std::string nginx_url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}/{}", nginx->port(), path);
  }

  std::shared_ptr<TransferContext> context_for(const std::string& address, std::uint64_t min_split = 12'288) {
    url = address;
    return tov::test::worker_context(target, address, k_size, client(), job_token, min_split);
  }

  std::expected<void, EngineError> run(const std::shared_ptr<TransferContext>& context,
                                       std::shared_ptr<http::Response> open_answer = nullptr) {
    auto result = runtime->block_on(run_transfer(
        std::move(open_answer), tov::test::state_for(target, url, k_size), context, connection_worker));
    EXPECT_TRUE(result) << result.error().message();
    return result ? *result : std::unexpected(EngineError::Cancelled{});
  }

  // An answer for the whole file whose body is not read yet.
  std::shared_ptr<http::Response> open_answer(const std::string& address) {
    const http::Client with = client();
    auto sent = runtime->block_on(with.send(http::Request(http::test::address(address)), CancelToken()));
    if (!sent || !*sent)
      return nullptr;
    return std::make_shared<http::Response>(std::move(**sent));
  }

  void expect_part_file_is_the_body() {
    EXPECT_EQ(tov::test::read_file(part_path(target)), body) << "the part file differs from the served file";
  }

  std::string body = tov::test::content_text(k_size);
  tov::test::TempDir server_dir;
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  std::string url;
  CancelToken job_token;
  std::unique_ptr<tov::test::Nginx> nginx;
};

TEST_F(WorkerTest, SeveralConnectionsFetchTheWholeFile) {
  start_nginx();
  auto context = context_for(nginx_url("file.bin"));
  context->settings.connections = 4;
  ASSERT_TRUE(run(context)) << log_of(*context->shared);
  expect_part_file_is_the_body();
  EXPECT_EQ(context->ranges_verdict, 1);
  auto snapshot = *job_snapshot(*context->shared);
  EXPECT_EQ(snapshot.resumable, k_resumable);
  EXPECT_GE(snapshot.connections.size(), 2u);
  for (const auto& entry : snapshot.connections)
    EXPECT_NE(entry.state.kind, ConnectionState::Kind::error) << "connection " << entry.id + 1;
  EXPECT_TRUE(fs::exists(state::state_path(target)));
}

TEST_F(WorkerTest, ServerIgnoringRangesEndsWithNoRangesAndNoStateFile) {
  start_nginx();
  auto context = context_for(nginx_url("noranges/file.bin"));
  context->settings.connections = 4;
  auto result = run(context);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<EngineError::NoRanges>()) << result.error().message();
  EXPECT_EQ(context->ranges_verdict, 2);
  EXPECT_EQ(job_snapshot(*context->shared)->resumable, k_not_resumable);
  EXPECT_FALSE(fs::exists(state::state_path(target)));
}

TEST_F(WorkerTest, OpenAnswerCarriesOnAloneWhenServerIgnoresRanges) {
  start_nginx();
  auto context = context_for(nginx_url("noranges/file.bin"));
  context->settings.connections = 4;
  auto answer = open_answer(nginx_url("noranges/file.bin"));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status(), 200);
  ASSERT_TRUE(run(context, std::move(answer))) << log_of(*context->shared);
  expect_part_file_is_the_body();
  EXPECT_EQ(context->ranges_verdict, 2);
}

// The first two requests are served, slowly; the next two, which come from
// the other two connections of the first wave, are refused once the two
// served ones are receiving; later requests are served again.
TEST_F(WorkerTest, RefusalsWhileOthersWorkTeachTheHostsLimit) {
  std::atomic<int> refused{0};
  tov::test::Latch started;
  std::shared_ptr<JobShared> job; // set before `started` opens
  // Both served ranges are receiving and have had bytes: the refusal comes
  // while they work. Read from the published snapshot: the planner belongs
  // to the job's strand.
  auto progressing = [&job] {
    auto snap = job_snapshot(*job);
    const auto receiving = std::ranges::count_if(snap->connections, [](const ConnectionEntry& entry) {
      return entry.state.kind == ConnectionState::Kind::receiving;
    });
    return receiving >= 2 && snap->downloaded >= 4 * 8'192;
  };
  tov::test::RecordingServer server([&](tov::test::RecordingServer::Exchange& exchange) {
    if (exchange.index == 2 || exchange.index == 3) {
      ++refused;
      started.wait();
      tov::test::wait_until(progressing);
      exchange.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    tov::test::answer_range(exchange, body, {}, 0, 8'192);
  });
  auto context = context_for(server.base() + "/file.bin");
  job = context->shared;
  started.release();
  context->settings.connections = 4;
  context->settings.host_limits = std::make_shared<hosts::HostLimitTable>();
  ASSERT_TRUE(run(context)) << log_of(*context->shared);
  expect_part_file_is_the_body();
  EXPECT_EQ(refused.load(), 2);
  EXPECT_TRUE(log_has(*context->shared, "127.0.0.1 allows 2 connection(s) (learned)"))
      << log_of(*context->shared);
  EXPECT_EQ(hosts::known_limit(*context->settings.host_limits, "127.0.0.1"), 2u);
  auto snapshot = *job_snapshot(*context->shared);
  EXPECT_TRUE(std::any_of(snapshot.connections.begin(), snapshot.connections.end(), [](const auto& entry) {
    return entry.state.kind == ConnectionState::Kind::limited && entry.state.allowed == 2;
  }));
}

// The server goes away while every connection receives, and comes back:
// connections that could not be made while none received say nothing about
// how many the host allows, so nothing is learned and the next download
// from that host is given all its connections.
TEST_F(WorkerTest, AServerThatWentAwayTeachesNoConnectionLimit) {
  start_nginx();
  auto limits = std::make_shared<hosts::HostLimitTable>();
  auto context = context_for(nginx_url("slow/file.bin"));
  context->settings.connections = 4;
  context->settings.host_limits = limits;
  std::shared_ptr<JobShared> job = context->shared;
  std::thread outage([&] {
    (void)tov::test::wait_until([&] {
      auto snap = job_snapshot(*job);
      return std::ranges::count_if(snap->connections, [](const ConnectionEntry& entry) {
               return entry.state.kind == ConnectionState::Kind::receiving;
             }) >= 4;
    });
    nginx->stop();
  });
  auto cut = runtime->block_on(
      run_transfer(nullptr, tov::test::state_for(target, url, k_size), context, connection_worker));
  outage.join();
  ASSERT_TRUE(cut);
  EXPECT_FALSE(*cut) << "the transfer ended whole while its server was gone";
  EXPECT_FALSE(log_has(*job, "(learned)")) << log_of(*job);
  EXPECT_EQ(hosts::known_limit(*limits, "127.0.0.1"), std::nullopt);

  ASSERT_TRUE(nginx->start()) << nginx->error_log();
  target = dir / "again.bin";
  auto again = context_for(nginx_url("file.bin"));
  again->settings.connections = 4;
  again->settings.host_limits = limits;
  ASSERT_TRUE(run(again)) << log_of(*again->shared);
  EXPECT_EQ(tov::test::read_file(part_path(target)), body);
  EXPECT_FALSE(log_has(*again->shared, "(learned)")) << log_of(*again->shared);
  EXPECT_EQ(job_snapshot(*again->shared)->connections.size(), 4u) << log_of(*again->shared);
}

TEST_F(WorkerTest, BusyServerIsAskedAgain) {
  tov::test::RecordingServer server([this](tov::test::RecordingServer::Exchange& exchange) {
    if (exchange.index < 2) {
      exchange.send("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 0\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    tov::test::answer_range(exchange, body);
  });
  auto context = context_for(server.base() + "/file.bin");
  context->settings.connections = 1;
  ASSERT_TRUE(run(context)) << log_of(*context->shared);
  expect_part_file_is_the_body();
  EXPECT_TRUE(log_has(*context->shared, "Connection 1: server busy (503 Service Unavailable); retrying"))
      << log_of(*context->shared);
  EXPECT_EQ(server.requests().size(), 3u);
}

// What the server does with requests after the first, and how the transfer ends.
struct Scenario {
  const char* name;
  std::string later_status;  // "206" serves the range; otherwise this status with the whole body
  std::string later_headers; // for "206", none: the first answer's ETag
  bool requested;            // the job's own address differs from the final one
  std::string expected;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

class WorkerScenarioTest : public WorkerTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(WorkerScenarioTest, EndsAsExpected) {
  const Scenario& scenario = GetParam();
  tov::test::RecordingServer server([this, &scenario](tov::test::RecordingServer::Exchange& exchange) {
    if (exchange.index == 0 || scenario.later_status == "206") {
      const bool first = exchange.index == 0 || scenario.later_headers.empty();
      tov::test::answer_range(exchange, body, first ? "ETag: \"v1\"\r\n" : scenario.later_headers);
      return;
    }
    if (scenario.later_status == "late") {
      tov::test::answer_range(exchange, body, "ETag: \"v1\"\r\n", 1);
      return;
    }
    std::string answer = "HTTP/1.1 " + scenario.later_status + "\r\n" + scenario.later_headers;
    const bool whole = scenario.later_status.starts_with("200");
    answer += fmt::format("Content-Length: {}\r\n\r\n", whole ? body.size() : 0);
    if (exchange.send(answer) && whole)
      exchange.send(body);
  });
  auto context = context_for(server.base() + "/file.bin");
  context->settings.connections = 1;
  context->ranges_advertised = true;
  context->validators = state::Validators{"\"v1\"", "127.0.0.1", std::nullopt};
  if (scenario.requested)
    context->source = std::make_shared<HttpSource>(
        client(), nullptr, RequestedAddress{url::Url::parse(server.base() + "/own").value(), {}});
  {
    // Four slots: the one connection asks anew for each.
    const std::uint64_t quarter = k_size / 4;
    std::vector<state::SavedSegment> segments;
    for (std::uint64_t at = 0; at < k_size; at += quarter)
      segments.push_back({at, at, std::min(at + quarter, k_size)});
    context->shared->plan() = planner::from_segments(segments, k_size, 12'288).value();
  }
  auto result = run(context);
  if (scenario.expected.empty()) {
    ASSERT_TRUE(result) << result.error().message() << "\n" << log_of(*context->shared);
    expect_part_file_is_the_body();
    return;
  }
  ASSERT_FALSE(result) << log_of(*context->shared);
  std::string expected = scenario.expected;
  if (expected == "late") {
    const std::uint64_t quarter = k_size / 4;
    expected = fmt::format("server sent an unexpected range: asked {}-{}, got {}..", quarter, 2 * quarter - 1,
                           quarter + 1);
  }
  EXPECT_EQ(result.error().message(), expected) << log_of(*context->shared);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WorkerScenarioTest,
    ::testing::Values(
        Scenario{"ranges_all_along", "206", "", false, ""},
        Scenario{"ranges_without_validators_are_taken", "206", "Accept-Ranges: bytes\r\n", false, ""},
        Scenario{"other_etag_in_a_range_means_the_file_changed", "206", "ETag: \"v2\"\r\n", false,
                 "the file changed on the server"},
        Scenario{"other_etag_means_the_file_changed", "200 OK", "ETag: \"v2\"\r\n", false,
                 "the file changed on the server"},
        Scenario{"same_etag_whole_file_is_retried_then_given_up", "200 OK", "ETag: \"v1\"\r\n", false,
                 "the server did not send the requested part"},
        Scenario{"range_one_byte_late", "late", "", false, "late"},
        Scenario{"gone_without_own_address", "404 Not Found", "", false, "server answered 404 Not Found"},
        Scenario{"gone_with_own_address_has_expired", "404 Not Found", "", true,
                 "the download link has expired (refresh the download address)"},
        Scenario{"web_page_instead_of_the_file", "200 OK", "Content-Type: text/html\r\n", false,
                 "the server sent a web page instead of the file (sign-in needed or the link expired?)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, StopEndsTheTransferWithCancelled) {
  tov::test::RecordingServer server([this](tov::test::RecordingServer::Exchange& exchange) {
    tov::test::answer_range(exchange, body, {}, 0, 4'096); // slowly: the stop comes first
  });
  auto context = context_for(server.base() + "/file.bin");
  context->settings.connections = 2;
  std::thread stopper([this, shared = context->shared] {
    tov::test::wait_until([&] { return job_snapshot(*shared)->downloaded > 0; }); // the transfer is under way
    job_token.stop();
  });
  auto result = run(context);
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<EngineError::Cancelled>()) << result.error().message();
  EXPECT_TRUE(fs::exists(state::state_path(target)));
}

} // namespace
} // namespace tov::download
