// Whole HTTP downloads through start_job and wait_job against a real nginx
// (and, for answers nginx will not give, the recording server), all on
// 127.0.0.1: several connections, one stream, names, exact paths,
// checksums, failures, a stop, kept answers, debrid unlockers and the proxy
// the environment names.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "base/wait.hpp"
#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "engine/download/http_download.hpp"
#include "engine/download/job_client.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/site.hpp"
#include "engine/download/state.hpp"
#include "i18n/save.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/recording_server.hpp"
#include "support/temp_dir.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::random_bytes;

std::vector<std::uint8_t> sha256(std::string_view data) {
  verify::Digest digest(verify::HashAlgo::sha256);
  digest.update(data);
  return digest.finish();
}

url::Url download_address(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

// A chunked answer: no length, so the download is one stream.
std::string chunked_answer(std::string_view body) {
  std::string out =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += 50'000) {
    std::string_view piece = body.substr(at, 50'000);
    out += fmt::format("{:x}\r\n", piece.size());
    out += piece;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

constexpr const char* k_servers = R"(
  server {
    listen 127.0.0.1:{port};
    root {root};
    location /plain/ { max_ranges 0; limit_rate 512k; }
    location /named/ { add_header Content-Disposition 'attachment; filename="report final.pdf"'; }
    location /dot/ { add_header Content-Disposition 'attachment; filename=".profile"'; }
    location = /moved { absolute_redirect off; return 302 /files/.moved; }
    location /slow/ { limit_rate 200k; }
  }
)";

using Finished = tov::test::FinishedJob;

Task<Finished> run_job(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept) {
  EngineContextRef context = settings.context;
  JobHandle handle = start_job(context, std::move(request), std::move(settings), std::move(kept));
  auto shared = handle.shared;
  JobOutcome outcome = co_await wait_job(std::move(handle));
  co_return Finished{std::move(outcome), *job_snapshot(*shared)};
}

bool logged(const JobSnapshot& snap, std::string_view text) {
  for (const auto& entry : snap.log)
    if (entry.text == text)
      return true;
  return false;
}

using tov::test::log_of;

// Side files left in a folder: part files and state files.
std::vector<fs::path> side_files(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto name = entry.path().filename().string();
    if (name.ends_with(".tov.part") || name.ends_with(".tov.json"))
      found.push_back(entry.path());
  }
  return found;
}

class HttpDownload : public testing::Test, protected tov::test::EngineRig {
protected:
  void SetUp() override {
    start_engine();
    downloads = folder / "downloads";
    fs::create_directories(downloads);
  }
  void TearDown() override { stop_engine(); }

  void start_nginx() {
    nginx = std::make_unique<tov::test::Nginx>(folder / "nginx", k_servers);
    for (const char* sub : {"plain", "named", "dot", "slow", "files"})
      fs::create_directories(nginx->root() / sub);
    ASSERT_TRUE(nginx->start()) << nginx->error_log();
  }
  std::string put(const std::string& relative, const std::string& content) {
    tov::test::write_file(nginx->root() / relative, content);
    return "http://127.0.0.1:" + std::to_string(nginx->port()) + "/" + relative;
  }

  EngineSettings settings() const {
    auto s = default_settings();
    s.context = context;
    s.proxy = proxy::Direct{};
    s.retries = 1;
    s.retry_base = 10ms;
    s.connections = 4;
    s.min_split = 64 * 1024;
    s.save_check_interval = 50ms;
    return s;
  }

  Finished download(JobRequest request, EngineSettings with, std::optional<KeptAnswer> kept = std::nullopt) {
    auto finished = runtime->block_on(run_job(std::move(request), std::move(with), std::move(kept)));
    EXPECT_TRUE(finished) << finished.error().message();
    return std::move(*finished);
  }
  Finished into_folder(const std::string& link, EngineSettings with) {
    return download(JobRequest{Destination::folder(downloads), {}, download_address(link)}, std::move(with));
  }

  tov::test::TempDir folder;
  fs::path downloads;
  std::unique_ptr<tov::test::Nginx> nginx;
};

TEST_F(HttpDownload, SeveralConnectionsGiveTheFileAndNoSideFiles) {
  start_nginx();
  const std::string content = random_bytes(6 << 20, 1);
  auto done = into_folder(put("files/big.bin", content), settings());
  ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
  EXPECT_EQ(done.outcome->path, downloads / "big.bin");
  EXPECT_EQ(done.outcome->size, content.size());
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(downloads / "big.bin")), sha256(content));
  EXPECT_TRUE(side_files(downloads).empty());
  EXPECT_EQ(done.snap.status, k_complete);
  EXPECT_EQ(done.snap.resumable, k_resumable);
  EXPECT_GT(done.snap.connections.size(), 1u) << log_of(done.snap);
  EXPECT_TRUE(logged(done.snap, "Connected to 127.0.0.1: 200, size 6.00 MB")) << log_of(done.snap);
  EXPECT_EQ(done.snap.log.back().text, "Complete: " + (downloads / "big.bin").string());
}

// Answers here are held to 512 KB/s so that the first connection is still
// reading when the others' ranged asks are answered with the whole file:
// that answer is the verdict that the download cannot be resumed.
TEST_F(HttpDownload, ServerWithoutRangesGivesOneStream) {
  start_nginx();
  const std::string content = random_bytes(1 << 20, 2);
  auto done = into_folder(put("plain/whole.bin", content), settings());
  ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(downloads / "whole.bin")), sha256(content));
  EXPECT_TRUE(side_files(downloads).empty());
  EXPECT_EQ(done.snap.resumable, k_not_resumable);
}

TEST_F(HttpDownload, UnknownSizeIsOneStreamOfWhatArrives) {
  const std::string content = random_bytes(700'000, 3);
  tov::test::RecordingServer server([&](auto& exchange) { exchange.send(chunked_answer(content)); });
  auto done = into_folder(server.base() + "/stream.dat", settings());
  ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
  EXPECT_EQ(done.outcome->size, content.size());
  EXPECT_EQ(tov::test::read_file(downloads / "stream.dat"), content);
  EXPECT_EQ(done.snap.resumable, k_not_resumable);
  EXPECT_EQ(done.snap.downloaded, content.size());
  EXPECT_TRUE(logged(done.snap, "Connected to 127.0.0.1: 200, size unknown"));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(side_files(downloads).empty());
}

TEST_F(HttpDownload, NameFromDispositionOrAddressAndAnExactPath) {
  start_nginx();
  const std::string content = random_bytes(200'000, 4);
  auto named = into_folder(put("named/get", content) + "?id=7", settings());
  ASSERT_TRUE(named.outcome) << named.outcome.error().message();
  EXPECT_EQ(named.outcome->path, downloads / "report final.pdf");

  // A second download of the same name gets a free name beside the first.
  auto again = into_folder(put("files/data.bin", content), settings());
  auto third = into_folder(put("files/data.bin", content), settings());
  ASSERT_TRUE(again.outcome && third.outcome);
  EXPECT_EQ(again.outcome->path, downloads / "data.bin");
  EXPECT_EQ(third.outcome->path, downloads / "data (1).bin");

  const fs::path exact = folder / "exact" / "chosen.name";
  auto task = [&]() -> Task<Finished> {
    JobHandle handle =
        start_to_file(context, download_address(put("files/data.bin", content)), exact, settings());
    auto shared = handle.shared;
    JobOutcome outcome = co_await wait_job(std::move(handle));
    co_return Finished{std::move(outcome), *job_snapshot(*shared)};
  };
  auto to_file = runtime->block_on(task());
  ASSERT_TRUE(to_file && to_file->outcome) << log_of(to_file->snap);
  EXPECT_EQ(to_file->outcome->path, exact);
  EXPECT_EQ(tov::test::read_file(exact), content);
}

// A name the engine settles itself, from the server's Content-Disposition,
// the address or a redirect's address, never makes a hidden file: a folder
// destination such as the home folder never gets a .profile.
TEST_F(HttpDownload, ANameFromTheServerOrTheAddressIsNeverHidden) {
  start_nginx();
  const std::string content = random_bytes(50'000, 9);
  put("files/.moved", content);
  struct Case {
    const char* what;
    std::string link;
    const char* expected;
  };
  const Case cases[] = {
      {"Content-Disposition", put("dot/get", content), "_profile"},
      {"address", put("files/.bashrc", content), "_bashrc"},
      {"redirect", "http://127.0.0.1:" + std::to_string(nginx->port()) + "/moved", "_moved"},
  };
  for (const Case& c : cases) {
    auto done = into_folder(c.link, settings());
    ASSERT_TRUE(done.outcome) << c.what << ": " << done.outcome.error().message() << "\n"
                              << log_of(done.snap);
    EXPECT_EQ(done.outcome->path, downloads / c.expected) << c.what;
    EXPECT_EQ(tov::test::read_file(downloads / c.expected), content) << c.what;
  }
  for (const auto& entry : fs::directory_iterator(downloads))
    EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();
}

TEST_F(HttpDownload, ChecksumRightAndWrong) {
  start_nginx();
  const std::string content = random_bytes(1 << 20, 5);
  const std::string link = put("files/sum.bin", content);

  auto right_settings = settings();
  right_settings.checksum = verify::Hash{verify::HashAlgo::sha256, sha256(content)};
  auto right = into_folder(link, right_settings);
  ASSERT_TRUE(right.outcome) << right.outcome.error().message();

  auto wrong_settings = settings();
  auto digest = sha256(content);
  digest[0] ^= 1;
  wrong_settings.checksum = verify::Hash{verify::HashAlgo::sha256, digest};
  const fs::path other = folder / "other";
  auto wrong = download(JobRequest{Destination::folder(other), {}, download_address(link)}, wrong_settings);
  ASSERT_FALSE(wrong.outcome);
  EXPECT_EQ(wrong.outcome.error(), EngineError(EngineError::ChecksumMismatch{"SHA-256"}));
  EXPECT_EQ(wrong.snap.status, k_failed);
  EXPECT_EQ(wrong.snap.log.back().text, "Failed: " + wrong.outcome.error().message());
  EXPECT_FALSE(fs::exists(other / "sum.bin")); // the target is never given a wrong file
}

TEST_F(HttpDownload, MissingFileAndRefusedHostFailWithoutAPartFile) {
  start_nginx();
  auto missing =
      into_folder("http://127.0.0.1:" + std::to_string(nginx->port()) + "/files/none.bin", settings());
  ASSERT_FALSE(missing.outcome);
  EXPECT_EQ(missing.outcome.error(), EngineError(EngineError::Status{404}));
  EXPECT_EQ(missing.snap.failure, "server answered 404 Not Found");
  EXPECT_EQ(missing.snap.log.back().text, "Failed: server answered 404 Not Found");
  // The first request's connection shows what ended it, as a worker's would.
  ASSERT_EQ(missing.snap.connections.size(), 1u);
  EXPECT_EQ(missing.snap.connections[0].state.kind, ConnectionState::Kind::error);
  EXPECT_EQ(missing.snap.connections[0].state.error, missing.outcome.error());

  auto refused =
      into_folder("http://127.0.0.1:" + std::to_string(tov::test::free_port()) + "/a.bin", settings());
  ASSERT_FALSE(refused.outcome);
  EXPECT_TRUE(is_transient(refused.outcome.error())) << refused.outcome.error().message();
  // One retry allowed: the line before it names the failure (its cause
  // carries a time that differs between the two tries).
  const auto retried = std::count_if(refused.snap.log.begin(), refused.snap.log.end(), [](const auto& entry) {
    return entry.text.starts_with("Connection 1: cannot connect to the server") &&
           entry.text.ends_with("; retrying");
  });
  EXPECT_EQ(retried, 1) << log_of(refused.snap);
  EXPECT_EQ(refused.snap.status, k_failed);
  ASSERT_EQ(refused.snap.connections.size(), 1u);
  EXPECT_EQ(refused.snap.connections[0].state.kind, ConnectionState::Kind::error);
  EXPECT_EQ(refused.snap.connections[0].state.error, refused.outcome.error());
  EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(HttpDownload, StopMidTransferKeepsPartFileAndState) {
  start_nginx();
  const std::string content = random_bytes(4 << 20, 6);
  const std::string link = put("slow/big.bin", content);
  auto with = settings();
  auto task = [&]() -> Task<Finished> {
    JobHandle handle = start_job(
        context, JobRequest{Destination::folder(downloads), {}, download_address(link)}, with, std::nullopt);
    auto shared = handle.shared;
    CancelToken never;
    for (int i = 0; i < 500 && job_snapshot(*shared)->downloaded < 300'000; ++i)
      co_await sleep(10ms, never);
    handle.cancel.stop();
    JobOutcome outcome = co_await wait_job(std::move(handle));
    co_return Finished{std::move(outcome), *job_snapshot(*shared)};
  };
  auto stopped = runtime->block_on(task());
  ASSERT_TRUE(stopped);
  ASSERT_FALSE(stopped->outcome);
  EXPECT_EQ(stopped->outcome.error(), EngineError(EngineError::Cancelled{})) << log_of(stopped->snap);
  EXPECT_EQ(stopped->snap.status, k_stopped);
  EXPECT_EQ(stopped->snap.log.back().text, "Stopped");
  EXPECT_FALSE(stopped->snap.failure);
  const fs::path target = downloads / "big.bin";
  EXPECT_TRUE(fs::exists(part_path(target)));
  auto stored = state::read_resume_state(state::state_path(target));
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->size, content.size());
  EXPECT_EQ(stored->url.serialize(), link);
  EXPECT_FALSE(fs::exists(target));
}

// The names beside a download in a folder the user owns: whatever waits at
// them (a link out of the folder, one that leads nowhere yet) is never
// written through, and the download takes another free name instead.
TEST_F(HttpDownload, WhatWaitsAtTheNamesOfADownloadIsNeverWrittenThrough) {
  start_nginx();
  const std::string content = random_bytes(300'000, 9);
  const std::string link = put("files/f.bin", content);
  const fs::path outside = folder / "outside";
  fs::create_directories(outside);
  const fs::path victim = outside / "victim";
  const auto plant_at = [&](std::string name) {
    return [&, name] { fs::create_symlink(victim, downloads / name); };
  };
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string saved_as;
  };
  const Case cases[] = {
      {"link at the state file", plant_at("f.bin.tov.json"), "f (1).bin"},
      {"dangling link at the state file",
       [&] { fs::create_symlink(outside / "made", downloads / "f.bin.tov.json"); }, "f (1).bin"},
      {"link at the part file", plant_at("f.bin.tov.part"), "f (1).bin"},
      {"link at the target", plant_at("f.bin"), "f (1).bin"},
      {"links at the state file's next temporary names",
       [&] {
         for (std::uint64_t ahead = 0; ahead < 4; ++ahead)
           fs::create_symlink(victim, downloads / i18n::detail::temp_file_name(
                                                      "f.bin.tov.json", static_cast<long>(::getpid()),
                                                      i18n::detail::peek_temp_counter() + ahead));
       },
       "f.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    tov::test::write_file(victim, "precious");
    ::chmod(victim.c_str(), 0640);
    c.plant();
    std::vector<fs::path> planted;
    for (const auto& entry : fs::directory_iterator(downloads))
      planted.push_back(entry.path());

    auto done = into_folder(link, settings());
    ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
    EXPECT_EQ(done.outcome->path, downloads / c.saved_as);
    EXPECT_EQ(tov::test::read_file(downloads / c.saved_as), content);
    EXPECT_EQ(tov::test::read_file(victim), "precious");
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "made")));
    for (const auto& path : planted)
      EXPECT_TRUE(fs::is_symlink(path)) << path;
    for (const auto& left : side_files(downloads))
      EXPECT_NE(std::find(planted.begin(), planted.end(), left), planted.end()) << left;
  }
}

// However a new download ends unfinished, it leaves its part file only
// beside a state file that `resume` finishes from, or nothing at all.
TEST_F(HttpDownload, AnUnfinishedDownloadLeavesAResumablePairOrNothing) {
  const std::string content = random_bytes(400'000, 10);
  struct Case {
    const char* name;
    std::function<void(tov::test::RecordingServer::Exchange&, tov::test::Latch& held)> answer;
    bool stop_midway; // the user stops the job once bytes have arrived
    bool leaves_pair;
  };
  const Case cases[] = {
      {"one stream cut short",
       [&](auto& exchange, tov::test::Latch&) {
         exchange.send(chunked_answer(content).substr(0, 120'000));
         exchange.close();
       },
       false, false},
      {"one stream stopped",
       [&](auto& exchange, tov::test::Latch& held) {
         exchange.send(chunked_answer(content).substr(0, 120'000));
         held.wait(10s);
         exchange.close();
       },
       true, false},
      {"a length but no ranges, cut short",
       [&](auto& exchange, tov::test::Latch&) {
         exchange.send(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", content.size()));
         exchange.send(std::string_view(content).substr(0, 100'000));
         exchange.close();
       },
       false, false},
      {"ranges, every answer cut short at the middle",
       [&](auto& exchange, tov::test::Latch&) {
         tov::test::answer_range(exchange, content, "Accept-Ranges: bytes\r\n", 0, 1 << 20, 200'000);
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    std::atomic<bool> healthy{false};
    tov::test::Latch held;
    tov::test::RecordingServer server([&](auto& exchange) {
      if (healthy)
        tov::test::answer_range(exchange, content, "Accept-Ranges: bytes\r\n");
      else
        c.answer(exchange, held);
    });
    auto task = [&]() -> Task<Finished> {
      JobHandle handle = start_job(
          context, JobRequest{Destination::folder(downloads), {}, download_address(server.base() + "/f.bin")},
          settings(), std::nullopt);
      auto shared = handle.shared;
      CancelToken never;
      for (int i = 0; c.stop_midway && i < 500 && job_snapshot(*shared)->downloaded == 0; ++i)
        co_await sleep(10ms, never);
      if (c.stop_midway)
        handle.cancel.stop();
      JobOutcome outcome = co_await wait_job(std::move(handle));
      co_return Finished{std::move(outcome), *job_snapshot(*shared)};
    };
    auto done = runtime->block_on(task());
    held.release();
    ASSERT_TRUE(done);
    ASSERT_FALSE(done->outcome) << log_of(done->snap);
    EXPECT_EQ(done->outcome.error().is<EngineError::Cancelled>(), c.stop_midway)
        << done->outcome.error().message();
    const fs::path target = downloads / "f.bin";
    EXPECT_FALSE(fs::exists(target));
    if (!c.leaves_pair) {
      EXPECT_TRUE(fs::is_empty(downloads)) << log_of(done->snap);
      continue;
    }
    ASSERT_TRUE(fs::exists(part_path(target)));
    ASSERT_TRUE(fs::exists(state::state_path(target)));
    healthy = true;
    auto handle = resume_job(context, state::state_path(target), {}, settings());
    ASSERT_TRUE(handle) << handle.error().message();
    auto resumed = runtime->block_on(wait_job(std::move(*handle)));
    ASSERT_TRUE(resumed && *resumed) << (resumed && !*resumed ? resumed->error().message() : "");
    EXPECT_EQ(tov::test::read_file(target), content);
    EXPECT_TRUE(side_files(downloads).empty());
  }
}

// Keeps an answer as the file-information window would, `age` ago.
Task<std::optional<KeptAnswer>> keep_answer(url::Url link, EngineSettings settings,
                                            std::chrono::seconds age) {
  auto redirected = std::make_shared<server::RedirectSet>();
  auto cell = server::new_server_cell();
  auto client = job_client(settings, link, redirected, cell);
  if (!client)
    co_return std::nullopt;
  const auto sent = std::chrono::steady_clock::now();
  http::HeaderMap no_headers;
  CancelToken never;
  auto answer = co_await resolve_site(*client, link, no_headers, settings.user_agent, nullptr, never);
  if (!answer)
    co_return std::nullopt;
  co_return KeptAnswer{std::move(*answer),
                       std::chrono::steady_clock::now() - sent,
                       std::move(*client),
                       redirected,
                       cell,
                       link,
                       std::chrono::steady_clock::now() - age,
                       std::nullopt,
                       {}};
}

TEST_F(HttpDownload, KeptAnswerIsContinuedWhenFreshAndDroppedWhenStale) {
  const std::string content = random_bytes(300'000, 7);
  tov::test::RecordingServer server([&](auto& exchange) { exchange.send(chunked_answer(content)); });
  const auto link = download_address(server.base() + "/kept.bin");
  struct Case {
    std::chrono::seconds age;
    bool continued;
  };
  for (const Case& c : {Case{899s, true}, Case{900s, false}}) {
    const std::size_t before = server.requests().size();
    const fs::path into = folder / ("kept" + std::to_string(c.age.count()));
    auto task = [&]() -> Task<Finished> {
      auto kept = co_await keep_answer(link, settings(), c.age);
      EXPECT_TRUE(kept);
      JobRequest request{Destination::folder(into), {}, link};
      EngineSettings with = settings();
      co_return co_await run_job(std::move(request), std::move(with), std::move(kept));
    };
    auto done = runtime->block_on(task());
    ASSERT_TRUE(done && done->outcome) << log_of(done->snap);
    EXPECT_EQ(tov::test::read_file(into / "kept.bin"), content);
    EXPECT_EQ(logged(done->snap, std::string(k_continuing_text)), c.continued) << c.age.count();
    EXPECT_EQ(server.requests().size() - before, c.continued ? 1u : 2u) << c.age.count();
  }
}

class TestUnlocker final : public AccountUnlocker {
public:
  explicit TestUnlocker(UnlockResult answer) : answer_(std::move(answer)) {}
  std::string service_name() const override { return "TestDebrid"; }
  Task<UnlockResult> unlock(url::Url download_address, UnlockLog log, CancelToken) override {
    asked = download_address.serialize();
    log("TestDebrid: checking the link");
    co_return answer_;
  }
  std::string asked;

private:
  UnlockResult answer_;
};

TEST_F(HttpDownload, UnlockedLinkIsFetchedWithoutTheJobsHeaders) {
  const std::string content = random_bytes(120'000, 8);
  tov::test::RecordingServer server([&](auto& exchange) { exchange.send(chunked_answer(content)); });
  auto unlocker = std::make_shared<TestUnlocker>(UnlockResult(
      UnlockedLink{content.size(), download_address(server.base() + "/direct/abc"), "movie.mkv", 2}));
  auto with = settings();
  with.unlocker = unlocker;
  const std::string hoster = "http://127.0.0.1:" + std::to_string(tov::test::free_port()) + "/file/xyz";
  auto done = download(
      JobRequest{Destination::folder(downloads), {{"Cookie", "hoster=secret"}}, download_address(hoster)},
      with);
  ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
  EXPECT_EQ(unlocker->asked, hoster);
  EXPECT_EQ(done.outcome->path, downloads / "movie.mkv");
  EXPECT_EQ(tov::test::read_file(downloads / "movie.mkv"), content);
  EXPECT_TRUE(logged(done.snap, "TestDebrid: checking the link"));
  EXPECT_TRUE(logged(done.snap, "Unlocked through TestDebrid: movie.mkv (117 KB), from 127.0.0.1"))
      << log_of(done.snap);
  EXPECT_TRUE(logged(done.snap, "Connected to 127.0.0.1 (redirected): 200, size unknown"))
      << log_of(done.snap);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].find("hoster=secret"), std::string::npos);
}

TEST_F(HttpDownload, UnlockerRefusalEndsTheJob) {
  auto with = settings();
  with.unlocker = std::make_shared<TestUnlocker>(
      UnlockResult(std::unexpected(ServiceFault{ServiceFault::Kind::not_premium, std::nullopt, {}})));
  auto done = into_folder("http://127.0.0.1:" + std::to_string(tov::test::free_port()) + "/file/xyz", with);
  ASSERT_FALSE(done.outcome);
  ASSERT_TRUE(done.outcome.error().is<EngineError::Refused>());
  EXPECT_EQ(done.outcome.error().get_if<EngineError::Refused>()->refusal.service, "TestDebrid");
  EXPECT_EQ(done.snap.failure, done.outcome.error().message());
  EXPECT_TRUE(done.outcome.error().message().starts_with("TestDebrid: ")) << done.outcome.error().message();
  EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(HttpDownload, RefusedBrowserAgentIsAskedOnceMoreAsTolvane) {
  std::atomic<int> asked{0};
  const std::string content = "tiny file";
  tov::test::RecordingServer server([&](auto& exchange) {
    ++asked;
    if (exchange.request.find("User-Agent: Tolvane/1") == std::string::npos)
      exchange.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    else
      exchange.send(chunked_answer(content));
  });
  auto with = settings();
  with.own_user_agent = "Tolvane/1";
  auto done = into_folder(server.base() + "/ua.txt", with);
  ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
  EXPECT_TRUE(logged(done.snap, std::string(k_own_agent_text)));
  EXPECT_EQ(asked.load(), 2);

  // Refused again: Status 403 ends the job after exactly one more request.
  asked = 0;
  with.own_user_agent = "Other/1";
  auto refused = into_folder(server.base() + "/ua.txt", with);
  ASSERT_FALSE(refused.outcome);
  EXPECT_EQ(refused.outcome.error(), EngineError(EngineError::Status{403}));
  EXPECT_EQ(asked.load(), 2);
}

// A lookup's own words reach the download's error: the DNS service the
// user chose, named by its server alone (a sign-in or a token in its
// address stays out), and why it could not be asked.
TEST_F(HttpDownload, ALookupThatFailsIsToldInItsOwnWords) {
  const std::uint16_t closed = tov::test::free_port(); // nobody listens there
  const std::string server = "https://127.0.0.1:" + std::to_string(closed);
  struct Case {
    const char* name;
    std::string doh_url;
  };
  const Case cases[] = {
      {"a DoH service that cannot be reached", server + "/dns-query"},
      {"its address with a sign-in and a token",
       "https://u5er:s3cret@127.0.0.1:" + std::to_string(closed) + "/dns-query?token=t0ken#f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto with = settings();
    with.retries = 0;
    with.dns = dns::DnsChoice{dns::DnsChoice::Https{c.doh_url, {}}, c.doh_url, false};
    auto done = into_folder("http://files.test/f.bin", with);
    ASSERT_FALSE(done.outcome);
    const std::string text = done.outcome.error().message();
    EXPECT_TRUE(
        text.starts_with("cannot connect to the server (couldn't look up files.test with " + server + ": "))
        << text;
    EXPECT_TRUE(text.ends_with(")")) << text;
    for (const char* secret : {"s3cret", "u5er", "t0ken", "dns-query"})
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_TRUE(fs::is_empty(downloads));
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// A caller that starts from the engine's defaults (the command-line
// client's downloads) takes the proxy the environment names, as curl, wget
// and aria2c do: a real tinyproxy carries the request unless no_proxy
// exempts the server or the caller asks for no proxy.
TEST_F(HttpDownload, TheDefaultsTakeTheProxyTheEnvironmentNames) {
  start_nginx();
  const std::string content = random_bytes(50'000, 11);
  const std::string address = put("plain/f.bin", content);
  tov::test::Tinyproxy tiny(folder / "tinyproxy");
  ASSERT_TRUE(tiny.start()) << tiny.output();
  const std::string proxy_address = "127.0.0.1:" + std::to_string(tiny.port());
  const std::string asked = "GET " + address + " ";
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::optional<std::string>>> env;
    std::optional<proxy::ProxyChoice> choice; // none: the defaults' own
    bool through_proxy;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"http_proxy", {{"http_proxy", proxy_address}}, std::nullopt, true},
      {"HTTP_PROXY with a scheme", {{"HTTP_PROXY", "http://" + proxy_address}}, std::nullopt, true},
      {"ALL_PROXY", {{"ALL_PROXY", proxy_address}}, std::nullopt, true},
      {"all_proxy under http_proxy",
       {{"http_proxy", proxy_address}, {"all_proxy", "127.0.0.1:9"}},
       std::nullopt,
       true},
      {"NO_PROXY names the server",
       {{"http_proxy", proxy_address}, {"NO_PROXY", "127.0.0.1"}},
       std::nullopt,
       false},
      {"no_proxy names its network",
       {{"ALL_PROXY", proxy_address}, {"no_proxy", "localhost, 127.0.0.0/8"}},
       std::nullopt,
       false},
      {"no_proxy names another host",
       {{"http_proxy", proxy_address}, {"no_proxy", "example.org"}},
       std::nullopt,
       true},
      {"https_proxy is for https only", {{"https_proxy", proxy_address}}, std::nullopt, false},
      {"no proxy asked for", {{"http_proxy", proxy_address}}, proxy::ProxyChoice(proxy::Direct{}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<tov::test::EnvGuard>> env;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY", "REQUEST_METHOD"})
      env.push_back(std::make_unique<tov::test::EnvGuard>(name, none));
    for (const auto& [name, value] : c.env)
      env.push_back(std::make_unique<tov::test::EnvGuard>(name, value));
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    const std::size_t proxied_before = count_of(tiny.log(), asked);
    auto with = default_settings();
    with.context = context;
    with.retries = 0;
    if (c.choice)
      with.proxy = *c.choice;
    auto done = into_folder(address, with);
    ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << log_of(done.snap);
    EXPECT_EQ(tov::test::read_file(downloads / "f.bin"), content);
    EXPECT_EQ(count_of(tiny.log(), asked) > proxied_before, c.through_proxy) << tiny.log();
  }
}

} // namespace
} // namespace tov::download
