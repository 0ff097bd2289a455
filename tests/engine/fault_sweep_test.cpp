// Whole downloads from real peers on 127.0.0.1 (nginx, pyftpdlib) with one
// fault each: the k-th disk call fails, or the connection that carries the
// k-th piece of the server's bytes is cut, for every k. Each run ends with
// the exact file or a clear error, never a hang, and what a failed run
// leaves (its part file beside its state file, or nothing) is finished by
// one more run without faults.

#include <utility>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "failing_disk.hpp"
#include "support/counting_relay.hpp"
#include "support/ftp_servers.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t k_file_size = 200'000;
// Far above a run's few hundred milliseconds: a run still going then hangs.
constexpr auto k_run_limit = 30s;
constexpr const char* k_name = "file.bin";

// FTP without SIZE: a stream of unknown length, which no state file keeps.
enum class Road { http, ftp, ftp_unsized };

// The server of a sweep, serving k_name: nginx, or pyftpdlib for FTP.
class Peer {
public:
  Peer(Road road, const fs::path& folder) : road_(road), bytes_(tov::test::random_bytes(k_file_size, 7)) {
    if (road == Road::http) {
      nginx_ = std::make_unique<tov::test::Nginx>(folder / "nginx",
                                                  "server { listen 127.0.0.1:{port}; root {root}; }");
      tov::test::write_file(nginx_->root() / k_name, bytes_);
      started_ = nginx_->start();
    } else {
      ftpd_ = std::make_unique<tov::test::PyFtpd>(folder / "ftpd",
                                                  tov::test::PyFtpdOptions{.size = road == Road::ftp});
      tov::test::write_file(ftpd_->root() / k_name, bytes_);
      started_ = ftpd_->start();
    }
  }

  bool started() const { return started_; }
  std::string output() const { return nginx_ ? nginx_->error_log() : ftpd_->output(); }
  std::uint16_t port() const { return nginx_ ? nginx_->port() : ftpd_->port(); }
  bool ftp() const { return road_ != Road::http; }
  // The file's address through `port`: the peer's own or a relay's.
  url::Url address(std::uint16_t port) const {
    return *url::Url::parse(fmt::format("{}://127.0.0.1:{}/{}", ftp() ? "ftp" : "http", port, k_name));
  }
  const std::string& bytes() const { return bytes_; }

private:
  Road road_;
  std::string bytes_;
  bool started_ = false;
  std::unique_ptr<tov::test::Nginx> nginx_;
  std::unique_ptr<tov::test::PyFtpd> ftpd_;
};

struct Ran {
  JobOutcome outcome;
  std::string log;
  bool hung = false;
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

std::string file_sha(const fs::path& path) {
  return tov::test::sha256_hex(tov::test::read_text(path));
}

// Every k from 1 to `calls`; past 200, the first and last 50 and a stride
// between them, so that a sweep stays within seconds.
std::vector<std::size_t> sweep_points(std::size_t calls) {
  constexpr std::size_t k_all_up_to = 200, k_edge = 50, k_middle = 100;
  std::vector<std::size_t> points;
  const std::size_t stride = calls <= k_all_up_to ? 1 : (calls - 2 * k_edge) / k_middle + 1;
  for (std::size_t k = 1; k <= calls; ++k)
    if (stride == 1 || k <= k_edge || k > calls - k_edge || (k - k_edge) % stride == 0)
      points.push_back(k);
  return points;
}

class FaultSweep : public testing::Test, protected tov::test::EngineRig {
protected:
  void SetUp() override { start_engine(); }
  void TearDown() override { stop_engine(); }

  // Few quick retries, and no periodic state saves: the first and the last
  // save are the same in every run, so the calls keep their numbers.
  EngineSettings settings() const {
    auto s = default_settings();
    s.context = context;
    s.proxy = proxy::Direct{};
    s.connections = 2;
    s.min_split = 16'384;
    s.retries = 3;
    s.retry_base = 5ms;
    s.connect_timeout = 5s;
    s.read_timeout = 5s;
    s.save_check_interval = 1h;
    return s;
  }

  JobHandle start(const fs::path& out, const url::Url& address, EngineSettings with) {
    JobRequest request{Destination::folder(out), {}, address};
    return start_job(*runtime, std::move(request), std::move(with), download_path(std::nullopt));
  }

  // The job's outcome; a job still running after k_run_limit is stopped
  // and counts as hung.
  Ran finish(JobHandle handle) {
    auto shared = handle.shared;
    CancelToken job = handle.cancel;
    Ran ran;
    std::mutex mutex;
    std::condition_variable_any never;
    std::jthread watchdog([&](std::stop_token ended) {
      std::unique_lock lock(mutex);
      never.wait_for(lock, ended, k_run_limit, [] { return false; });
      if (!ended.stop_requested()) {
        ran.hung = true;
        job.stop();
      }
    });
    auto waited = runtime->block_on(wait_job(std::move(handle)));
    watchdog.request_stop();
    watchdog.join();
    EXPECT_TRUE(waited);
    ran.outcome = waited ? std::move(*waited) : std::unexpected(EngineError::Cancelled{});
    ran.log = tov::test::log_of(*job_snapshot(*shared));
    return ran;
  }

  // After a faulted run: the exact file, or an error of a kind `fits` that
  // left the pair or nothing, from which a run without faults (the pair's
  // resume, or a new download) makes the exact file.
  template <class Fits>
  void expect_finishable(const fs::path& out, const Ran& ran, const Peer& peer, const url::Url& address,
                         Fits fits) {
    ASSERT_FALSE(ran.hung) << ran.log;
    const std::string want = tov::test::sha256_hex(peer.bytes());
    const fs::path target = out / k_name;
    if (ran.outcome) {
      EXPECT_EQ(file_sha(ran.outcome->path), want) << "the saved file differs\n" << ran.log;
      // A state file whose removal failed may stay: its resume finds the
      // file finished and takes it away.
      if (names_in(out) == std::set<std::string>{k_name, state::state_path(target).filename()})
        resume_finishes(target, want);
      EXPECT_EQ(names_in(out), std::set<std::string>{k_name}) << ran.log;
      return;
    }
    const EngineError& error = ran.outcome.error();
    EXPECT_TRUE(fits(error)) << error.message() << "\n" << ran.log;
    EXPECT_FALSE(error.message().empty());
    const std::set<std::string> left = names_in(out);
    const std::set<std::string> pair{part_path(target).filename(), state::state_path(target).filename()};
    ASSERT_TRUE(left.empty() || left == pair)
        << "left " << fmt::format("{}", fmt::join(left, ", ")) << " after " << error.message() << "\n"
        << ran.log;

    if (left.empty())
      expect_exact(finish(start(out, address, settings())), target, want);
    else
      resume_finishes(target, want);
  }

  void resume_finishes(const fs::path& target, const std::string& want) {
    auto resumed = resume_job(context, state::state_path(target), {}, settings());
    ASSERT_TRUE(resumed) << resumed.error().message();
    expect_exact(finish(std::move(*resumed)), target, want);
  }

  // A run without faults made the target, and nothing else is left.
  static void expect_exact(const Ran& ran, const fs::path& target, const std::string& want) {
    ASSERT_FALSE(ran.hung) << ran.log;
    ASSERT_TRUE(ran.outcome) << ran.outcome.error().message() << "\n" << ran.log;
    EXPECT_EQ(ran.outcome->path, target);
    EXPECT_EQ(file_sha(target), want) << ran.log;
    EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{k_name}) << ran.log;
  }

  tov::test::TempDir folder;
};

// ---- the k-th disk call fails ---------------------------------------------------

struct DiskCase {
  const char* name;
  Road road;
  int code;
  bool (*kind)(const EngineError&); // the kind the failure must have
  // The faulted job is the resume of a pair that a run whose reads were cut
  // for good after this piece left; 0: a new download. (Over FTP the pieces
  // of the sessions' talk vary in number, so no piece is sure to fall in the
  // data: only HTTP has such a case.)
  std::size_t resumes_cut_at = 0;
};

bool is_io(const EngineError& error) {
  return error.is<EngineError::Io>();
}
bool is_disk_full(const EngineError& error) {
  return error.is<EngineError::DiskFull>();
}

class DiskSweep : public FaultSweep, public testing::WithParamInterface<DiskCase> {
protected:
  // The job whose disk calls are `calls`, through `relay` (which cuts only
  // the run before a resume).
  Ran run_with(const fs::path& out, tov::test::CountingRelay& relay, std::shared_ptr<const DiskCalls> calls) {
    const DiskCase& c = GetParam();
    auto s = settings();
    s.disk_calls = std::move(calls);
    const url::Url address = peer->address(relay.port());
    if (c.resumes_cut_at == 0)
      return finish(start(out, address, s));
    const Ran cut = finish(start(out, address, settings()));
    relay.heal();
    EXPECT_FALSE(cut.outcome) << cut.log;
    const fs::path state_file = state::state_path(out / k_name);
    EXPECT_TRUE(fs::exists(state_file)) << cut.log;
    auto resumed = resume_job(context, state_file, {}, s);
    if (!resumed)
      return Ran{std::unexpected(std::move(resumed).error()), {}, false};
    return finish(std::move(*resumed));
  }

  tov::test::RelayOptions relay_options() const {
    return {.cut_after = GetParam().resumes_cut_at, .cut_for_good = true, .ftp = peer->ftp()};
  }

  std::unique_ptr<Peer> peer;
};

TEST_P(DiskSweep, EachFailedCallEndsCleanlyAndTheDownloadStillFinishes) {
  const DiskCase& c = GetParam();
  peer = std::make_unique<Peer>(c.road, folder.path() / "peer");
  ASSERT_TRUE(peer->started()) << peer->output();

  tov::test::FailingDisk counted(0, 0);
  {
    tov::test::CountingRelay relay(peer->port(), relay_options());
    const Ran clean = run_with(folder.path() / "counted", relay, counted.calls());
    ASSERT_TRUE(clean.outcome) << clean.outcome.error().message() << "\n" << clean.log;
  }
  ASSERT_GT(counted.count(), 0u);

  for (std::size_t k : sweep_points(counted.count())) {
    tov::test::FailingDisk disk(k, c.code);
    tov::test::CountingRelay relay(peer->port(), relay_options());
    const fs::path out = folder.path() / fmt::format("k{}", k);
    const Ran ran = run_with(out, relay, disk.calls());
    SCOPED_TRACE(fmt::format("disk call {} of {} ({})", k, counted.count(), disk.failed()));
    // A resume whose part file cannot be opened refuses the state it was
    // given, with the system's message; the pair stays.
    auto fits = [&](const EngineError& error) {
      return c.kind(error) ||
             (c.resumes_cut_at != 0 && disk.failed() == "open" && error.is<EngineError::BadState>());
    };
    expect_finishable(out, ran, *peer, peer->address(relay.port()), fits);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, DiskSweep,
                         testing::Values(DiskCase{"http_eio", Road::http, EIO, is_io},
                                         DiskCase{"http_enospc", Road::http, ENOSPC, is_disk_full},
                                         DiskCase{"ftp_eio", Road::ftp, EIO, is_io},
                                         DiskCase{"ftp_unsized_enospc", Road::ftp_unsized, ENOSPC,
                                                  is_disk_full},
                                         DiskCase{"http_resume_eio", Road::http, EIO, is_io, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the connections that read the k-th piece (and, for good, every later one) are cut ----

struct ReadCase {
  const char* name;
  Road road;
  bool for_good; // every retry is cut too: the run fails, and what it left is resumed
  // The cut closes in order: the bytes seem to end there. (Not over FTP
  // without SIZE, where a data connection closed in order is the end of the
  // file and the server says the transfer is complete.)
  bool orderly = false;
};

class ReadSweep : public FaultSweep, public testing::WithParamInterface<ReadCase> {};

bool not_a_disk_failure(const EngineError& error) {
  return !error.is<EngineError::Io>() && !error.is<EngineError::DiskFull>() &&
         !error.is<EngineError::Cancelled>();
}

TEST_P(ReadSweep, EachCutEndsCleanlyAndTheDownloadStillFinishes) {
  const ReadCase& c = GetParam();
  Peer peer(c.road, folder.path() / "peer");
  ASSERT_TRUE(peer.started()) << peer.output();

  std::size_t pieces = 0;
  {
    tov::test::CountingRelay relay(peer.port(), {.ftp = peer.ftp()});
    const Ran clean = finish(start(folder.path() / "counted", peer.address(relay.port()), settings()));
    ASSERT_TRUE(clean.outcome) << clean.outcome.error().message() << "\n" << clean.log;
    pieces = relay.pieces();
  }
  ASSERT_GT(pieces, 0u);

  for (std::size_t k : sweep_points(pieces)) {
    SCOPED_TRACE(fmt::format("cut after piece {} of {}", k, pieces));
    tov::test::CountingRelay relay(
        peer.port(), {.cut_after = k, .cut_for_good = c.for_good, .orderly = c.orderly, .ftp = peer.ftp()});
    const url::Url address = peer.address(relay.port());
    const fs::path out = folder.path() / fmt::format("k{}", k);
    const Ran ran = finish(start(out, address, settings()));
    relay.heal();
    expect_finishable(out, ran, peer, address, not_a_disk_failure);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, ReadSweep,
                         testing::Values(ReadCase{"http_once", Road::http, false},
                                         ReadCase{"http_for_good", Road::http, true},
                                         ReadCase{"ftp_once", Road::ftp, false},
                                         ReadCase{"ftp_for_good", Road::ftp, true},
                                         ReadCase{"ftp_unsized_once", Road::ftp_unsized, false},
                                         ReadCase{"http_closed", Road::http, false, true},
                                         ReadCase{"ftp_closed", Road::ftp, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tov::download
