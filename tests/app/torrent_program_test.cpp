// `tolvane --headless` fetching a torrent from a real second session
// (seeder.py on 127.0.0.1; the program's session stays on 127.0.0.1 too, with
// DHT, LSD, UPnP and NAT-PMP off): killed mid-transfer and started again, it
// finishes from its resume data without fetching the pieces it had again.
#include <csignal>
#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_main = fs::path(TOV_BIN_DIR) / "tolvane";
const fs::path k_cli = fs::path(TOV_BIN_DIR) / "tolvane-cli";
constexpr std::uint64_t k_piece = 2 * 1024 * 1024;

class TorrentProgram : public testing::Test {
protected:
  fs::path data() const { return dir_.path() / "data"; }
  fs::path downloads() const { return dir_.path() / "downloads"; }

  tov::test::RunningProgram start_main(const std::string& peer) {
    auto program = tov::test::start_program(
        {k_main.string(), "--headless", "--data", data().string(), "--downloads", downloads().string()},
        tov::test::with_env({{"TOV_REMOTE", "off"}, {"TOV_OFFSCREEN", "1"}, {"TOV_LAB_PEERS", peer}}));
    EXPECT_TRUE(tov::test::wait_until(
        [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 30s))
        << program.err_so_far();
    return program;
  }

  tov::test::ProgramRun cli(std::vector<std::string> args) {
    args.insert(args.begin(), k_cli.string());
    return tov::test::run_program(args, tov::test::with_env({{"TOV_DATA_DIR", data().string()}}));
  }

  std::string status_of(std::uint64_t id) {
    std::smatch found;
    std::string out = cli({"status"}).out;
    std::regex pattern(fmt::format(R"rx(\{{"id":{},[^}}]*"status":"(\w+)")rx", id));
    return std::regex_search(out, found, pattern) ? found[1].str() : "";
  }

  tov::test::TempDir dir_;
};

TEST_F(TorrentProgram, AKilledProgramFinishesATorrentWithoutFetchingDonePiecesAgain) {
  fs::create_directories(dir_.path() / "seed");
  const std::string content = tov::test::random_bytes(4 * k_piece + 4321, 31);
  tov::test::write_file(dir_.path() / "seed" / "movie.bin", content);
  auto made = tov::torrent::make_torrent(dir_.path() / "seed" / "movie.bin");
  ASSERT_TRUE(made) << made.error().message();
  const std::string hash = made->second;
  tov::test::write_file(dir_.path() / "movie.bin.torrent", made->first);
  tov::test::Seeder seeder(dir_.path() / "movie.bin.torrent", dir_.path() / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(500000);

  auto program = start_main(seeder.peer());
  cli({"api", "on"});
  tov::ipc::Envelope request;
  request.url = fmt::format("magnet:?xt=urn:btih:{}&dn=movie.bin&x.pe={}", hash, seeder.peer());
  auto answer = tov::ipc::send_request(data() / "ipc.json", request);
  ASSERT_TRUE(answer) << answer.error().message();

  // Killed once two whole pieces have been sent and the resume data saved
  // after that: the list, the kept .torrent and the session's files are there.
  const fs::path resume = data() / "torrents" / "session" / (hash + ".bitv");
  ASSERT_TRUE(tov::test::wait_until([&] { return seeder.uploaded() >= 2 * k_piece + k_piece / 2; }, 60s));
  const std::string before = tov::test::read_file(resume);
  ASSERT_TRUE(tov::test::wait_until([&] { return tov::test::read_file(resume) != before; }, 30s));
  ASSERT_EQ(status_of(1), "Downloading");
  EXPECT_TRUE(fs::exists(data() / "torrents" / "files" / (hash + ".torrent")));
  EXPECT_TRUE(fs::exists(data() / "torrents" / "session" / "session.json"));
  ::kill(program.pid(), SIGKILL);
  ASSERT_TRUE(program.wait_for(10s));
  const std::uint64_t sent_before = seeder.uploaded();
  ASSERT_LT(sent_before, content.size());

  seeder.limit_upload(0);
  auto again = start_main(seeder.peer());
  cli({"api", "on"});
  EXPECT_EQ(status_of(1), "Stopped");
  auto started = cli({"start", "1"});
  EXPECT_EQ(started.out.substr(0, started.out.find('\n')), "{\"done\":[1],\"skipped\":[]}");
  ASSERT_TRUE(tov::test::wait_until([&] { return status_of(1) == "Complete"; }, 60s)) << status_of(1);
  EXPECT_EQ(tov::test::read_file(downloads() / "Torrents" / "movie.bin"), content);
  // The second run fetched at most what the first had not verified.
  EXPECT_LE(seeder.uploaded() - sent_before, content.size() - 2 * k_piece);
  ::kill(again.pid(), SIGTERM);
  auto run = again.wait_for(15s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
}

// A magnet link over the channel is listed at once, waiting for its files,
// and answered "pending" (not "ok": nothing runs yet); with no peer to ask it
// stays listed through a stop and the next start. One whose info-hash cannot
// be read is refused in the answer, and nothing is listed for it.
TEST_F(TorrentProgram, AMagnetOverTheChannelIsListedAtOnceAndKeptOrRefused) {
  fs::create_directories(dir_.path() / "seed");
  const std::string content = tov::test::random_bytes(k_piece + 99, 32);
  tov::test::write_file(dir_.path() / "seed" / "clip.bin", content);
  auto made = tov::torrent::make_torrent(dir_.path() / "seed" / "clip.bin");
  ASSERT_TRUE(made) << made.error().message();
  const std::string hash = made->second;
  tov::test::write_file(dir_.path() / "clip.bin.torrent", made->first);

  auto program = start_main("");
  cli({"api", "on"});
  auto send = [&](std::string url) {
    tov::ipc::Envelope request;
    request.url = std::move(url);
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    EXPECT_TRUE(answer) << answer.error().message();
    return answer.value_or("");
  };
  for (const char* bad : {"magnet:?xt=urn:btih:zzzz", "magnet:?dn=nothing",
                          "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef0123456g"})
    EXPECT_NE(send(bad).find(R"("code":"bad-magnet")"), std::string::npos) << bad;
  const std::string magnet = fmt::format("magnet:?xt=urn:btih:{}&dn=clip.bin", hash);
  EXPECT_EQ(send(magnet), "pending\n");
  EXPECT_EQ(status_of(1), "Queued");
  EXPECT_EQ(status_of(2), "");
  ::kill(program.pid(), SIGTERM);
  auto stopped = program.wait_for(15s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->code, 0) << stopped->err;
  EXPECT_NE(tov::test::read_file(data() / "downloads.json").find(magnet), std::string::npos);

  // Started again, it is still there, waiting.
  auto again = start_main("");
  cli({"api", "on"});
  EXPECT_EQ(status_of(1), "Queued");
  ::kill(again.pid(), SIGTERM);
  auto run = again.wait_for(15s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
}

} // namespace
