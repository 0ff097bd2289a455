// The verifier: a part file checked against the expected checksum, the
// failures that leave everything on disk, and the bound of two digests at a
// time across downloads.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/verifier.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class VerifierTest : public ::testing::Test {
protected:
  VerifierTest() {
    auto bytes = tov::test::content(0, 70'000);
    tov::test::write_file(part_path(target), std::string(bytes.begin(), bytes.end()));
    good = verify::Hash{verify::HashAlgo::sha256, tov::test::sha256_of(bytes)};
  }

  std::expected<void, EngineError> verify(std::optional<verify::Hash> expected, VerifyCalls calls = {}) {
    auto result = runtime->block_on(verify_download(target, std::move(expected), job, calls));
    EXPECT_TRUE(result);
    return result ? *result : std::unexpected(EngineError::Cancelled{});
  }

  std::unique_ptr<Runtime> runtime = Runtime::create().value();
  tov::test::TempDir dir;
  fs::path target = dir / "file.bin";
  verify::Hash good;
  std::shared_ptr<JobShared> job =
      std::make_shared<JobShared>(url::Url::parse("http://127.0.0.1/file.bin").value());
};

TEST_F(VerifierTest, NothingExpectedPassesWithoutAVerifyingPhase) {
  EXPECT_TRUE(verify(std::nullopt));
  auto snapshot = *job_snapshot(*job);
  EXPECT_EQ(snapshot.status, k_starting);
  EXPECT_TRUE(snapshot.log.empty());
}

TEST_F(VerifierTest, AMatchIsLogged) {
  EXPECT_TRUE(verify(good));
  auto snapshot = *job_snapshot(*job);
  EXPECT_EQ(snapshot.status, k_verifying);
  ASSERT_EQ(snapshot.log.size(), 1u);
  EXPECT_EQ(snapshot.log[0].text, "Checksum verified (SHA-256)");
}

TEST_F(VerifierTest, AMismatchNamesTheAlgorithmAndLeavesThePartFile) {
  verify::Hash wrong = good;
  wrong.value[5] ^= 1;
  auto before = tov::test::read_all(part_path(target));
  EXPECT_EQ(verify(wrong), std::unexpected(EngineError(EngineError::ChecksumMismatch{"SHA-256"})));
  EXPECT_EQ(verify(verify::Hash{verify::HashAlgo::md5, std::vector<std::uint8_t>(16, 0)}),
            std::unexpected(EngineError(EngineError::ChecksumMismatch{"MD5"})));
  EXPECT_EQ(tov::test::read_all(part_path(target)), before);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(job_snapshot(*job)->log.empty());
}

TEST_F(VerifierTest, AMissingPartFileIsADiskError) {
  fs::remove(part_path(target));
  auto result = verify(good);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<EngineError::Io>()) << result.error().message();
}

TEST_F(VerifierTest, AtMostTwoDigestsAtATime) {
  AsyncSemaphore permits(k_verify_permits);
  tov::test::Latch gate;
  std::atomic<int> digesting{0}, peak{0};
  FileDigester digest = [&](const fs::path& path, verify::HashAlgo algo) {
    int now = ++digesting;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    gate.wait();
    --digesting;
    return verify::file_digest(path, algo);
  };
  std::vector<std::shared_ptr<JobShared>> jobs;
  std::vector<JoinHandle<std::expected<void, EngineError>>> runs;
  for (int i = 0; i < 3; ++i) {
    jobs.push_back(std::make_shared<JobShared>(url::Url::parse("http://127.0.0.1/f").value()));
    runs.push_back(runtime->spawn(verify_download(target, good, jobs.back(), VerifyCalls{&permits, digest})));
  }
  tov::test::wait_until([&] { return digesting.load() == 2 && permits.waiting() == 1; });
  EXPECT_EQ(digesting.load(), 2);
  EXPECT_EQ(permits.waiting(), 1u);
  for (auto& j : jobs)
    EXPECT_EQ(job_snapshot(*j)->status, k_verifying) << "a waiting download already shows it verifies";
  gate.release();
  for (auto& run : runs) {
    auto result = run.join();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
  }
  EXPECT_EQ(peak.load(), 2);
  EXPECT_EQ(permits.available(), 2u);
}

} // namespace
} // namespace tov::download
