// Whole FTP jobs through ftp_download against real servers on 127.0.0.1,
// and the resume's check of a stored FTP download's server.

#include <utility>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/ftp_download.hpp"
#include "engine/ftp_target.hpp"
#include "engine/job.hpp"
#include "engine/resume.hpp"
#include "engine/state.hpp"
#include "engine/transfer_support.hpp"
#include "engine/verify.hpp"
#include "support/ftp_servers.hpp"
#include "support/temp_dir.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t k_size = 1'500'000;

class FtpDownloadTest : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created);
    runtime = std::move(*created);
    std::filesystem::create_directories(dir / "out");
  }

  static void put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  EngineSettings settings() {
    auto s = default_settings();
    s.connect_timeout = 10s;
    s.read_timeout = 10s;
    s.retries = 1;
    return s;
  }

  JobHandle start(const std::string& url, EngineSettings s) {
    JobRequest request{Destination::folder(dir / "out"), {}, *url::Url::parse(url)};
    return start_job(*runtime, std::move(request), std::move(s), &ftp_download);
  }

  JobOutcome wait(JobHandle handle) {
    auto waited = runtime->block_on(wait_job(std::move(handle)));
    EXPECT_TRUE(waited);
    return std::move(*waited);
  }

  static std::string log_of(JobShared& shared) { return test::log_of(job_snapshot(shared)); }

  // Downloads data.bin over four sessions: the file is whole, no state file
  // is left, and the job ends with `resumable`.
  void expect_whole_file(std::uint16_t port, EngineSettings s, const std::vector<std::uint8_t>& bytes,
                         std::uint8_t resumable) {
    s.connections = 4;
    s.min_split = 65'536;
    auto handle = start(fmt::format("ftp://127.0.0.1:{}/data.bin", port), s);
    auto shared = handle.shared;
    auto outcome = wait(std::move(handle));
    ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
    EXPECT_EQ(test::sha256_of(test::read_all(outcome->path)), test::sha256_of(bytes));
    EXPECT_FALSE(std::filesystem::exists(state::state_path(outcome->path)));
    EXPECT_EQ(job_snapshot(*shared).resumable, resumable);
  }

  test::TempDir dir;
  std::unique_ptr<Runtime> runtime;
};

TEST_F(FtpDownloadTest, ASizeUnknownFileIsOneStreamWithoutStateFile) {
  test::PyFtpd server(dir / "server", {.size = false});
  const auto bytes = test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/data.bin", server.port()), settings());
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
  EXPECT_EQ(outcome->path, dir / "out" / "data.bin");
  EXPECT_EQ(test::sha256_of(test::read_all(outcome->path)), test::sha256_of(bytes));
  EXPECT_NE(log_of(*shared).find("Connected to 127.0.0.1 (FTP), size unknown"), std::string::npos)
      << log_of(*shared);
  EXPECT_FALSE(std::filesystem::exists(state::state_path(outcome->path)));
  EXPECT_EQ(job_snapshot(*shared).resumable, k_not_resumable);
}

TEST_F(FtpDownloadTest, AMissingFileEndsAtOnceWithoutRetry) {
  test::Vsftpd server(dir / "server");
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.retries = 5;
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/missing.bin", server.port()), s);
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  const auto* reply = outcome.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << outcome.error().message();
  EXPECT_EQ(reply->code, 550u);
  EXPECT_EQ(log_of(*shared).find("retrying"), std::string::npos) << log_of(*shared);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(FtpDownloadTest, TransientFailuresAreRetriedWithALogLine) {
  // Nobody listens on the port: each attempt fails to connect.
  const auto port = test::free_port();
  auto s = settings();
  s.retries = 2;
  s.retry_base = 10ms;
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/x.bin", port), s);
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  const auto* net = outcome.error().get_if<EngineError::Net>();
  ASSERT_TRUE(net) << outcome.error().message();
  EXPECT_EQ(net->kind, NetCause::connect);
  auto log = log_of(*shared);
  std::size_t lines = 0;
  for (auto at = log.find("Connection 1: "); at != std::string::npos; at = log.find("Connection 1: ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

TEST_F(FtpDownloadTest, TheResumeCheckSeesAChangedFile) {
  test::PyFtpd server(dir / "server", {.user = "ann", .password = "pw"});
  put(server.root() / "data.bin", test::content(0, 1000));
  std::filesystem::last_write_time(server.root() / "data.bin",
                                   std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                       std::chrono::sys_days(std::chrono::year(2020) / 1 / 2))));
  ASSERT_TRUE(server.start()) << server.output();
  const auto address = *url::Url::parse(fmt::format("ftp://ann:pw@127.0.0.1:{}/data.bin", server.port()));
  auto check = [&] { return runtime->block_on(check_ftp_server(address, {}, settings(), CancelToken())); };

  auto before = check();
  ASSERT_TRUE(before && *before) << (*before).error().message();
  EXPECT_EQ((*before)->size, 1000u);
  EXPECT_EQ((*before)->last_modified, "Thu, 02 Jan 2020 00:00:00 GMT");
  EXPECT_EQ((*before)->params->pool.size(), 1u) << "the session waits in the pool for the transfer";

  put(server.root() / "data.bin", test::content(0, 2000));
  auto after = check();
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->size, 2000u);
  EXPECT_NE((*after)->last_modified, (*before)->last_modified);
}

TEST_F(FtpDownloadTest, SeveralSessionsFetchTheFileWithItsChecksum) {
  test::Vsftpd server(dir / "server");
  const auto bytes = test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.checksum = verify::Hash{verify::HashAlgo::sha256, test::sha256_of(bytes)};
  expect_whole_file(server.port(), s, bytes, k_resumable);
}

TEST_F(FtpDownloadTest, AServerWithoutRestEndsOnOneStreamWithoutState) {
  test::PyFtpd server(dir / "server", {.rest = false});
  const auto bytes = test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  expect_whole_file(server.port(), settings(), bytes, k_not_resumable);
}

TEST_F(FtpDownloadTest, AStoppedDownloadKeepsItsStateWithoutThePassword) {
  test::PyFtpd server(dir / "server", {.user = "ann", .password = "s3cr3t"});
  put(server.root() / "data.bin", test::content(0, k_size));
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.connections = 2;
  s.speed_limit = 200'000;
  s.save_check_interval = 50ms;
  auto handle = start(fmt::format("ftp://ann:s3cr3t@127.0.0.1:{}/data.bin", server.port()), s);
  const auto state_file = state::state_path(dir / "out" / "data.bin");
  for (int i = 0; i < 200 && !std::filesystem::exists(state_file); ++i)
    std::this_thread::sleep_for(25ms);
  std::this_thread::sleep_for(300ms);
  handle.cancel.stop();
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<EngineError::Cancelled>()) << outcome.error().message();
  ASSERT_TRUE(std::filesystem::exists(state_file));
  auto stored = state::read_resume_state(state_file);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->url.serialize(), fmt::format("ftp://ann@127.0.0.1:{}/data.bin", server.port()));
  EXPECT_EQ(test::read_text(state_file).find("s3cr3t"), std::string::npos);
}

TEST_F(FtpDownloadTest, AResumeWhoseServerIsDownForNowWaitsForItAndFinishes) {
  test::PyFtpd server(dir / "server", {.user = "ann", .password = "s3cr3t"});
  const auto bytes = test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.connections = 2;
  s.speed_limit = 300'000;
  s.save_check_interval = 50ms;
  const std::string address = fmt::format("ftp://ann:s3cr3t@127.0.0.1:{}/data.bin", server.port());
  auto first = start(address, s);
  const auto state_file = state::state_path(dir / "out" / "data.bin");
  for (int i = 0; i < 200 && !std::filesystem::exists(state_file); ++i)
    std::this_thread::sleep_for(25ms);
  std::this_thread::sleep_for(300ms);
  first.cancel.stop();
  ASSERT_FALSE(wait(std::move(first)));
  ASSERT_TRUE(std::filesystem::exists(state_file));

  // The server is gone when the resume asks whether the file is the same,
  // and back before the transfer's retries run out.
  server.stop();
  s.speed_limit.reset();
  s.retries = 20;
  s.retry_base = 100ms;
  auto resumed = resume_job(*runtime, state_file, {}, s, *url::Url::parse(address));
  ASSERT_TRUE(resumed) << resumed.error().message();
  auto shared = resumed->shared;
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(server.start()) << server.output();
  auto outcome = wait(std::move(*resumed));
  ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
  EXPECT_EQ(test::sha256_of(test::read_all(outcome->path)), test::sha256_of(bytes));
  EXPECT_FALSE(std::filesystem::exists(state_file));
}

} // namespace
} // namespace tov::download
