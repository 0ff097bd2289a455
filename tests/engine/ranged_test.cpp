// The one ranged-download pipeline with each of its sources (HTTP from
// nginx, FTP from vsftpd) and each start: a new download, and a stored one
// continued after a stop. Every run must end with the served bytes under the
// target's name and no side file left.

#include <utility>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/download/ftp_source.hpp"
#include "engine/download/http_source.hpp"
#include "engine/download/job_client.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/ranged.hpp"
#include "engine/download/resume_checks.hpp"
#include "engine/download/state.hpp"
#include "engine/download/target_naming.hpp"
#include "support/ftp_servers.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Split over the four connections from settings(), this is 100,000 bytes each, well above the
// min_split of 16,384, so the file is large enough to be fetched in pieces.
constexpr std::uint64_t k_ranged_size = 400'000;
// Slow enough for a stop to come part-way through a download of k_size.
constexpr std::uint64_t k_slow_rate = 200'000;

enum class Protocol { http, ftp };
// With stopped, a first run is cut short and a second one continues from what it left on disk.
enum class From { fresh, stopped };

struct Case {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  Protocol protocol;
  From from;
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be printed
// as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Runs the pipeline directly, without the job start that normally leads to it: a test makes a
// Start and a PartFile, and run() adds the source and the job around them.
class RangedPipeline : public testing::TestWithParam<Case>, protected tov::test::EngineRig {
protected:
  // The file is written before its server starts, and the address comes last because the port is
  // known only from the server object.
  void SetUp() override {
    start_engine();
    bytes = tov::test::random_bytes(k_ranged_size, 11);
    if (GetParam().protocol == Protocol::http) {
      nginx = std::make_unique<tov::test::Nginx>(dir / "nginx",
                                                 "server { listen 127.0.0.1:{port}; root {root}; }");
      tov::test::write_file(nginx->root() / "file.bin", bytes);
      ASSERT_TRUE(nginx->start()) << nginx->error_log();
      address = url::Url::parse(fmt::format("http://127.0.0.1:{}/file.bin", nginx->port())).value();
    } else {
      ftpd = std::make_unique<tov::test::Vsftpd>(dir / "ftpd");
      tov::test::write_file(ftpd->root() / "file.bin", bytes);
      ASSERT_TRUE(ftpd->start());
      address = url::Url::parse(fmt::format("ftp://127.0.0.1:{}/file.bin", ftpd->port())).value();
    }
    fs::create_directories(dir / "downloads");
  }
  void TearDown() override { stop_engine(); }

  EngineSettings settings() const {
    auto s = default_settings();
    s.connections = 4;
    s.min_split = 16'384;
    s.retries = 1;
    s.retry_base = 10ms;
    s.save_check_interval = 20ms;
    return with_context(std::move(s), context);
  }

  // The HTTP client and the HttpSource share one RedirectSet, so both work on the same object. FTP
  // needs neither it nor the job's shared state.
  std::shared_ptr<RangeSource> source(const EngineSettings& with, JobShared& shared) const {
    if (GetParam().protocol == Protocol::ftp)
      return std::make_shared<FtpSource>(ftp_params_for(*address, {}, with).value());
    auto redirected = std::make_shared<server::RedirectSet>();
    auto client = job_client(with, *address, redirected, shared.server_cell());
    EXPECT_TRUE(client) << client.error().message();
    return std::make_shared<HttpSource>(std::move(*client), std::move(redirected), std::nullopt);
  }

  // One run of the pipeline from `start` into `part`, the job's speed held
  // to `rate` (0: none); stopped once `stop_at` bytes came, when given.
  JobOutcome run(Start start, PartFile& part, std::uint64_t rate = 0,
                 std::optional<std::uint64_t> stop_at = std::nullopt) {
    // Each run gets its own settings, shared state and cancel token, so the stop of a first run
    // cannot reach the second. The join below keeps these locals and the caller's part alive for
    // as long as the task runs.
    const EngineSettings with = settings();
    auto shared = std::make_shared<JobShared>(*address);
    // Set before the task is spawned, so that the first bytes are held to the rate too.
    shared->limiter.set_rate(rate);
    CancelToken cancel;
    auto from = source(with, *shared);
    RangedJob job{.settings = with, .shared = shared, .cancel = cancel, .checksum = {}, .file_time = {}};
    auto ran = runtime->spawn(run_ranged(std::move(start), std::move(from),
                                         FinalRequest{{}, *address, nullptr, 0}, part, std::move(job)));
    // Waits on the job's own byte count rather than on a fixed time. If the count is never
    // reached, the test fails but the stop is still sent, so the join does not wait for a full
    // download.
    if (stop_at) {
      EXPECT_TRUE(tov::test::wait_until([&] { return job_snapshot(*shared)->downloaded >= *stop_at; }));
      cancel.stop();
    }
    // There are two layers: the outer one tells whether the task itself ran to its end, the inner
    // one is the job's outcome. When the outer one fails, the Cancelled returned here cannot make
    // a stopped case pass, because the expectation above it has already failed.
    auto outcome = ran.join();
    EXPECT_TRUE(outcome) << outcome.error().detail();
    return outcome ? std::move(*outcome) : std::unexpected(EngineError(EngineError::Cancelled{}));
  }

  // Both addresses in the state are the same, as no redirect takes place here.
  Start fresh_start() const {
    state::ResumeState state = tov::test::first_state(target, k_ranged_size);
    state.url = *address;
    state.final_url = *address;
    Start start = Start::fresh(std::move(state), settings().min_split, k_least_take_over);
    start.ranges_verdict = 1;
    return start;
  }

  PartFile new_part() {
    // The result is nested as well: first whether the runtime finished the task, then whether the
    // part file could be opened. Only the second kind of error is printed.
    auto opened = runtime->block_on(open_part_file(Destination::file(target), "file.bin", k_ranged_size,
                                                   settings(), target_naming(context)));
    EXPECT_TRUE(opened && *opened) << (opened && !*opened ? opened->error().message() : "");
    return std::move(**opened);
  }

  // The stored pair of a stopped download, held as a resume holds it.
  std::pair<Start, PartFile> stored_pair() {
    // Everything is read back from disk, so the second run knows only what the first one saved.
    // The bytes on disk must lie strictly between 0 and 400,000: otherwise there would be nothing
    // to continue from, or nothing left to fetch.
    const fs::path state_path = state::state_path(target);
    auto stored = state::read_state_file(state_path);
    EXPECT_TRUE(stored) << stored.error().message();
    const std::uint64_t on_disk = bytes_on_disk(stored->state.segments);
    EXPECT_GT(on_disk, 0u);
    EXPECT_LT(on_disk, k_ranged_size) << "the stop came after the end";
    auto file = open_stored_part(target, state_path, k_ranged_size);
    EXPECT_TRUE(file) << file.error().message();
    auto start = Start::resumed(stored->state, state_path, settings());
    EXPECT_TRUE(start) << start.error().message();
    // Put together from the opened file and the stored state instead of by new_part(), which is
    // for a new download. The claim on the target stays empty.
    PartFile part{target, TargetClaim{}, std::move(*file),
                  std::make_shared<StateFile>(state_path, stored->file)};
    return {std::move(*start), std::move(part)};
  }

  // Must stay the first member: target is initialised from it, and being destroyed last it
  // outlives the servers that work inside it.
  tov::test::TempDir dir;
  fs::path target = dir / "downloads" / "file.bin";
  std::unique_ptr<tov::test::Nginx> nginx;
  std::unique_ptr<tov::test::Vsftpd> ftpd;
  std::string bytes;
  // Set once the server is up.
  std::optional<url::Url> address;
};

TEST_P(RangedPipeline, EndsWithTheServedBytes) {
  if (GetParam().from == From::stopped) {
    PartFile first = new_part();
    // Stops at 400,000 / 4 = 100,000 bytes, which leaves three quarters for the second run. Bytes
    // may still arrive between the check and the stop, and the slow rate keeps them from
    // completing the file.
    auto stopped = run(fresh_start(), first, k_slow_rate, k_ranged_size / 4);
    ASSERT_FALSE(stopped) << "the download ended before its stop";
    EXPECT_TRUE(stopped.error().is<EngineError::Cancelled>()) << stopped.error().message();
    first = PartFile{}; // the stopped job lets go of its files
    // Has to come after the release above, as it opens the same part and state files again.
    auto [start, part] = stored_pair();
    auto outcome = run(std::move(start), part);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(*outcome, (Completed{target, k_ranged_size}));
  } else {
    PartFile part = new_part();
    auto outcome = run(fresh_start(), part);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(*outcome, (Completed{target, k_ranged_size}));
  }
  // Comparing digests keeps a failure message to two short strings instead of two bodies of
  // 400,000 bytes.
  EXPECT_EQ(tov::test::sha256_hex(tov::test::read_text(target)), tov::test::sha256_hex(bytes));
  EXPECT_FALSE(fs::exists(part_path(target)));
  EXPECT_FALSE(fs::exists(state::state_path(target)));
}

// All four pairings of protocol and start. The last argument names each test after its case, as in
// SourcesAndStarts/RangedPipeline.EndsWithTheServedBytes/ftp_stopped.
INSTANTIATE_TEST_SUITE_P(SourcesAndStarts, RangedPipeline,
                         testing::Values(Case{"http_fresh", Protocol::http, From::fresh},
                                         Case{"http_stopped", Protocol::http, From::stopped},
                                         Case{"ftp_fresh", Protocol::ftp, From::fresh},
                                         Case{"ftp_stopped", Protocol::ftp, From::stopped}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace tov::download
