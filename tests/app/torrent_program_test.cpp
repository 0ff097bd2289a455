// `tolvane --headless` fetching a torrent from a real second session
// (seeder.py on 127.0.0.1; the program's session stays on 127.0.0.1 too, with
// DHT, LSD, UPnP and NAT-PMP off): killed mid-transfer and started again, it
// finishes from its resume data without fetching the pieces it had again.
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/held_files.hpp"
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

  // SIGTERM ends the program as its Exit does: within 15 s, with code 0.
  static void ends_on_sigterm(tov::test::RunningProgram& program) {
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(15s);
    ASSERT_TRUE(run) << "still running 15 s after SIGTERM";
    EXPECT_EQ(run->code, 0) << run->err;
  }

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

  // "seed/movie.bin" of `size` random bytes and its .torrent beside the seed
  // folder; the content and the info hash (empty when it could not be made).
  std::pair<std::string, std::string> seed_movie(std::size_t size, int random_seed) {
    fs::create_directories(dir_.path() / "seed");
    std::string content = tov::test::random_bytes(size, random_seed);
    tov::test::write_file(dir_.path() / "seed" / "movie.bin", content);
    auto made = tov::torrent::make_torrent(dir_.path() / "seed" / "movie.bin");
    EXPECT_TRUE(made) << made.error().message();
    if (!made)
      return {content, ""};
    tov::test::write_file(dir_.path() / "movie.bin.torrent", made->first);
    return {content, made->second};
  }

  tov::test::TempDir dir_;
};

TEST_F(TorrentProgram, AKilledProgramFinishesATorrentWithoutFetchingDonePiecesAgain) {
  const auto [content, hash] = seed_movie(4 * k_piece + 4321, 31);
  ASSERT_FALSE(hash.empty());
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
  ends_on_sigterm(again);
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
  ends_on_sigterm(program);
  EXPECT_NE(tov::test::read_file(data() / "downloads.json").find(magnet), std::string::npos);

  // Started again, it is still there, waiting.
  auto again = start_main("");
  cli({"api", "on"});
  EXPECT_EQ(status_of(1), "Queued");
  ends_on_sigterm(again);
}

// Headless, a second start hands over what the desktop hands it (a .torrent
// file by its path or its file:// address, a magnet link): each is added as
// the channel adds one, all its files, and fetched from the peer.
TEST_F(TorrentProgram, ATorrentHandedOverToTheHeadlessProgramIsDownloaded) {
  const auto [content, hash] = seed_movie(k_piece + 777, 33);
  ASSERT_FALSE(hash.empty());
  tov::test::Seeder seeder(dir_.path() / "movie.bin.torrent", dir_.path() / "seed");
  ASSERT_NE(seeder.port(), 0);
  const std::string file = (dir_.path() / "movie.bin.torrent").string();
  struct Case {
    const char* name;
    std::string argument;
  } cases[] = {
      {"a path", file},
      {"a file address", "file://" + file},
      {"a file address on localhost", "file://localhost" + file},
      {"a magnet link", fmt::format("magnet:?xt=urn:btih:{}&dn=movie.bin&x.pe={}", hash, seeder.peer())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    fs::remove_all(downloads());
    auto program = start_main(seeder.peer());
    cli({"api", "on"});
    auto second = tov::test::run_program(
        {k_main.string(), "--data", data().string(), "--downloads", downloads().string(), c.argument},
        tov::test::with_env({{"TOV_REMOTE", "off"}, {"TOV_OFFSCREEN", "1"}, {"DISPLAY", ""}}));
    EXPECT_EQ(second.code, 0) << second.err;
    if (second.code == 0) {
      EXPECT_TRUE(tov::test::wait_until([&] { return status_of(1) == "Complete"; }, 60s)) << status_of(1);
      EXPECT_TRUE(tov::test::read_file(downloads() / "Torrents" / "movie.bin") == content);
    }
    ends_on_sigterm(program);
  }
}

// While the program checks a torrent's files (the files already there, on a
// file system whose reads the test holds, so that the check stands still), a
// pause, a removal and a deletion from the console are answered at once and
// each ends as asked once the check goes on: the check never undoes them.
TEST_F(TorrentProgram, ADownloadPausedOrRemovedWhileItsFilesAreCheckedEndsAsAsked) {
  fs::create_directories(dir_.path() / "backing");
  const auto [content, hash] = seed_movie(3 * k_piece + 777, 33);
  ASSERT_FALSE(hash.empty());
  tov::test::Seeder seeder(dir_.path() / "movie.bin.torrent", dir_.path() / "seed");
  ASSERT_NE(seeder.port(), 0);
  // The category's folder is the held one: the torrent's file is there
  // already, whole, and is checked when the torrent is added.
  std::string why;
  auto files = tov::test::HeldFiles::mount(dir_.path() / "backing", downloads() / "Torrents", why);
  if (!files)
    GTEST_SKIP() << why;
  const fs::path file = dir_.path() / "backing" / "movie.bin";

  auto program = start_main(seeder.peer());
  cli({"api", "on"});
  const std::string magnet = fmt::format("magnet:?xt=urn:btih:{}&dn=movie.bin&x.pe={}", hash, seeder.peer());
  const auto done = [](std::uint64_t id) { return fmt::format("{{\"done\":[{}],\"skipped\":[]}}\n", id); };
  struct Case {
    const char* name;
    std::vector<const char*> commands; // given in turn, while the check stands still
    const char* status;                // once the check has ended; "" = off the list
    bool file_kept;
  };
  const Case cases[] = {
      {"paused", {"pause"}, "Stopped", true},
      {"paused, then removed", {"pause", "remove"}, "", true},
      {"paused, then deleted", {"pause", "delete"}, "", false},
      {"paused, then started again", {"pause", "start"}, "Complete", true},
      {"paused, still for 6 s, then started again", {"pause", "wait", "start"}, "Complete", true},
  };
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::write_file(file, content);
    ++id;
    files->hold();
    const int reads_before = files->reads();
    tov::ipc::Envelope request;
    request.url = magnet;
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(*answer, "pending\n");
    ASSERT_TRUE(tov::test::wait_until([&] { return files->waiting() > 0; }, 60s)) << "the check never began";
    ASSERT_EQ(status_of(id), "Downloading");

    for (const char* command : c.commands) {
      if (std::string_view(command) == "wait")
        std::this_thread::sleep_for(6s);
      else
        EXPECT_EQ(cli({command, std::to_string(id)}).out, done(id)) << command;
      EXPECT_GT(files->waiting(), 0) << command << " waited for the check";
    }
    const std::string held_status = status_of(id);
    files->release();
    // The check ends (no read is asked for any more), and a while after it.
    int reads = files->reads();
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          std::this_thread::sleep_for(1s);
          return std::exchange(reads, files->reads()) == reads;
        },
        60s));
    EXPECT_GT(reads, reads_before);
    EXPECT_TRUE(tov::test::wait_until([&] { return status_of(id) == c.status; }, 30s)) << status_of(id);
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(status_of(id), c.status) << "while held: " << held_status;
    EXPECT_EQ(fs::exists(file), c.file_kept);
    if (c.file_kept) {
      EXPECT_EQ(tov::test::read_file(file), content);
    }
    if (*c.status) {
      cli({"pause", std::to_string(id)});
      EXPECT_EQ(cli({"remove", std::to_string(id)}).out, done(id));
    }
  }
  ends_on_sigterm(program);
}

} // namespace
