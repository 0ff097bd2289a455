// The running program driven the way users drive it: `tolvane --headless`
// in a temporary data folder, the console's channel commands against it,
// adds over the automation channel downloading from a local nginx, and a
// kill in the middle of downloads followed by a restart that resumes them.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/store/list_file.hpp"
#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::ProgramRun;

const fs::path k_channel_program = fs::path(TOV_BIN_DIR) / "tolvane";
const fs::path k_cli = fs::path(TOV_BIN_DIR) / "tolvane-cli";

class HeadlessChannel : public testing::Test {
protected:
  void SetUp() override {
    content_ = tov::test::random_bytes(3 * 1024 * 1024 + 5, 21);
    for (const char* name : {"a.bin", "b.bin"})
      std::ofstream(nginx_.root() / name, std::ios::binary) << content_;
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path downloads() const { return dir_.path() / "downloads"; }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }

  tov::test::RunningProgram start_main() {
    auto program = tov::test::start_program({k_channel_program.string(), "--headless", "--data",
                                             data().string(), "--downloads", downloads().string()},
                                            tov::test::with_env({{"TOV_REMOTE", "off"}}));
    EXPECT_TRUE(tov::test::wait_until(
        [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 10s))
        << program.err_so_far();
    return program;
  }

  // The answer line the console printed.
  std::string answer(std::vector<std::string> args) {
    auto run = cli(std::move(args));
    return run.out.substr(0, run.out.find('\n'));
  }

  ProgramRun cli(std::vector<std::string> args) {
    args.insert(args.begin(), k_cli.string());
    return tov::test::run_program(args, tov::test::with_env({{"TOV_DATA_DIR", data().string()}}));
  }

  // An add as the browser host or the assistant hands it over.
  void add(std::string address) {
    tov::ipc::Envelope request;
    request.url = std::move(address);
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, "ok\n");
  }

  std::string status() {
    auto run = cli({"status"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    return run.out;
  }

  // The status of download `id` as the status answer shows it.
  std::string status_of(std::uint64_t id) {
    std::smatch found;
    std::string out = status();
    std::regex pattern(fmt::format(R"rx(\{{"id":{},[^}}]*"status":"(\w+)")rx", id));
    return std::regex_search(out, found, pattern) ? found[1].str() : "";
  }
  bool reaches(std::uint64_t id, std::string_view wanted, std::chrono::milliseconds limit = 20s) {
    return tov::test::wait_until([&] { return status_of(id) == wanted; }, limit);
  }

  void stop(tov::test::RunningProgram& program) {
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(15s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
  }

  std::string content_;
  tov::test::TempDir dir_;
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    limit_conn_zone $binary_remote_addr zone=few:1m;
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 100k; }
      location /slower/ { alias {root}/; limit_rate 10k; }
      location /paced/ { alias {root}/; limit_rate 50k; }
      # Without sendfile, so that an answer is paced from its first byte and its
      # connection counts for as long as the answer lasts.
      location /few/ { alias {root}/; limit_conn few 3; limit_conn_status 503; limit_rate 1m; sendfile off; }
    })"};
};

TEST_F(HeadlessChannel, ConsoleCommandsAgainstTheRunningProgram) {
  auto program = start_main();
  auto off = cli({"status"});
  EXPECT_EQ(off.code, 1);
  EXPECT_NE(off.out.find(R"("code":"api-off")"), std::string::npos) << off.out << off.err;
  auto on = cli({"api", "on"});
  EXPECT_EQ(on.code, 0) << on.err;
  EXPECT_TRUE(on.out.starts_with("{\"api\":true}\n")) << on.out;

  // Slow enough to be paused while it runs, however many connections it opens
  // (nginx limits each connection on its own).
  add(url("/slower/a.bin"));
  ASSERT_TRUE(reaches(1, "Downloading"));
  EXPECT_EQ(answer({"pause", "1"}), "{\"done\":[1],\"skipped\":[]}");
  ASSERT_TRUE(reaches(1, "Stopped"));
  EXPECT_EQ(cli({"remove", "1"}).code, 0);
  EXPECT_EQ(answer({"start", "1"}), "{\"done\":[],\"skipped\":[{\"id\":1,\"why\":\"no such download\"}]}");

  add(url("/b.bin"));
  ASSERT_TRUE(reaches(2, "Complete"));
  fs::path file = downloads() / "b.bin";
  EXPECT_EQ(tov::test::sha256_hex(tov::test::read_file(file)), tov::test::sha256_hex(content_));
  EXPECT_EQ(answer({"delete", "2"}), "{\"done\":[2],\"skipped\":[]}");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(answer({"api", "off"}), "{\"api\":false}");
  stop(program);
}

// Each answer is printed as one line, the channel's own line feed ending
// it; a refusal exits 1.
TEST_F(HeadlessChannel, TheConsolePrintsEachAnswerAsOneLine) {
  auto program = start_main();
  struct Case {
    std::vector<std::string> args;
    const char* out;
    const char* err;
    int code;
  };
  const Case cases[] = {
      {{"pause", "7"},
       "{\"error\":\"the automation API is off (tolvane-cli api on)\",\"code\":\"api-off\"}\n",
       "",
       1},
      {{"api", "on"}, "{\"api\":true}\n", "", 0},
      {{"pause", "7"}, "{\"done\":[],\"skipped\":[{\"id\":7,\"why\":\"no such download\"}]}\n", "", 0},
      {{"--json", "remove", "7"},
       "{\"done\":[],\"skipped\":[{\"id\":7,\"why\":\"no such download\"}]}\n",
       "",
       0},
      // Without a remote control the refusal's sentence goes to stderr alone.
      {{"pair"}, "", "the remote control isn't listening (Options → Remote)\n", 1},
      {{"api", "off"}, "{\"api\":false}\n", "", 0},
  };
  for (const Case& c : cases) {
    auto run = cli(c.args);
    EXPECT_EQ(run.out, c.out) << c.args.front();
    EXPECT_EQ(run.err, c.err) << c.args.front();
    EXPECT_EQ(run.code, c.code) << c.args.front();
  }
  stop(program);
}

TEST_F(HeadlessChannel, ACompletedAddIsInTheListAfterTheStop) {
  auto program = start_main();
  cli({"api", "on"});
  add(url("/a.bin"));
  ASSERT_TRUE(reaches(1, "Complete"));
  stop(program);
  auto saved = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items[0].status, tov::model::DownloadStatus::complete);
  EXPECT_EQ(saved->items[0].log.at(0).text, "Added from the command line");
}

// A server that takes three connections at a time and turns the others away:
// the first download finds that out, and the next one from the same server
// starts with no more connections than the server was seen to allow.
TEST_F(HeadlessChannel, AServerThatTurnsConnectionsAwayIsAskedForFewerByTheNextDownload) {
  auto program = start_main();
  cli({"api", "on"});
  add(url("/few/a.bin"));
  ASSERT_TRUE(reaches(1, "Complete", 60s));
  add(url("/few/b.bin"));
  ASSERT_TRUE(reaches(2, "Complete", 60s));
  stop(program);
  auto saved = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 2u);
  const std::regex learned(R"(^127\.0\.0\.1 allows [1-3] connection\(s\) \(learned\)$)");
  std::string logs;
  for (const auto& item : saved->items)
    for (const auto& line : item.log)
      logs += fmt::format("{}: {}\n", item.id, line.text);
  const auto& second = saved->items[1].log;
  EXPECT_TRUE(std::ranges::any_of(second, [&](const auto& line) {
    return std::regex_match(line.text, learned);
  })) << logs;
  EXPECT_EQ(tov::test::sha256_hex(tov::test::read_file(downloads() / "b.bin")),
            tov::test::sha256_hex(content_));
}

TEST_F(HeadlessChannel, AKillDuringDownloadsAndARestartResumeWithoutABadByte) {
  auto program = start_main();
  cli({"api", "on"});
  // Slow enough that neither can finish before the kill on a busy machine.
  add(url("/paced/a.bin"));
  add(url("/paced/b.bin"));
  // Killed once the list names both and each has saved its resume state.
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        auto list = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
        return list && list->items.size() == 2 && fs::exists(downloads() / "a.bin.tov.json") &&
               fs::exists(downloads() / "b.bin.tov.json");
      },
      20s));
  ASSERT_EQ(status_of(1), "Downloading");
  ::kill(program.pid(), SIGKILL);
  ASSERT_TRUE(program.wait_for(10s));

  auto again = start_main();
  cli({"api", "on"});
  EXPECT_EQ(answer({"start", "1", "2"}), "{\"done\":[1,2],\"skipped\":[]}");
  ASSERT_TRUE(reaches(1, "Complete", 60s));
  ASSERT_TRUE(reaches(2, "Complete", 60s));
  for (const char* name : {"a.bin", "b.bin"})
    EXPECT_EQ(tov::test::sha256_hex(tov::test::read_file(downloads() / name)),
              tov::test::sha256_hex(content_))
        << name;
  stop(again);
}

// Adds that would lose downloads or write where no add may: each is refused
// whole, and the list saves on as before.
TEST_F(HeadlessChannel, AddsWithABadFolderOrAHiddenNameAreRefusedAndTheListKeepsSaving) {
  std::ofstream(nginx_.root() / ".bashrc") << "echo owned\n";
  const fs::path home = dir_.path() / "home";
  fs::create_directories(home);
  auto program = start_main();
  cli({"api", "on"});
  struct Case {
    const char* what;
    std::string address;
    std::string dir;
    const char* sentence; // what the program refuses with
  };
  const Case cases[] = {
      {"NUL in the folder", url("/a.bin"), (downloads() / "d").string() + std::string("\0y", 2),
       "the folder holds a control character"},
      {"hidden name from the address", url("/.bashrc"), home.string(), "begins with \".\" (a hidden file)"},
      {"relative folder", url("/a.bin"), "rel_dir", "the folder must be a full path"},
  };
  for (const Case& c : cases) {
    tov::ipc::Envelope request;
    request.url = c.address;
    request.dir = c.dir;
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    ASSERT_TRUE(answer) << c.what << ": " << answer.error().message();
    // The channel answers with the program's verdict.
    const auto verdict = nlohmann::json::parse(*answer, nullptr, false);
    ASSERT_TRUE(verdict.is_object()) << c.what << ": " << *answer;
    EXPECT_NE(verdict.value("error", std::string()).find(c.sentence), std::string::npos)
        << c.what << ": " << *answer;
  }
  // Requests are taken in order: once this one is done, the refused ones were
  // seen, and none became a download.
  add(url("/b.bin"));
  ASSERT_TRUE(reaches(1, "Complete")) << status();
  EXPECT_EQ(status().find("\"id\":2"), std::string::npos) << status();
  EXPECT_FALSE(fs::exists(home / ".bashrc"));
  EXPECT_FALSE(fs::exists(downloads() / "d"));
  EXPECT_FALSE(fs::exists("rel_dir"));
  stop(program);
  auto saved = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items[0].dest, downloads() / "b.bin");
  EXPECT_EQ(saved->items[0].status, tov::model::DownloadStatus::complete);
}

} // namespace

// Without a window nobody would answer a question: the program answers it
// as its caller meant it, and the channel's answers say what became of each.
TEST_F(HeadlessChannel, AQuestionIsAnsweredWithoutAWindowAndTheCallerToldWhatHappened) {
  auto program = start_main();
  cli({"api", "on"});
  add(url("/a.bin"));
  ASSERT_TRUE(reaches(1, "Complete"));
  tov::ipc::Envelope show;
  show.show = "delete"; // the first download's removal, asked as the menu asks it
  ASSERT_TRUE(tov::ipc::send_request(data() / "ipc.json", show));
  EXPECT_TRUE(tov::test::wait_until([&] { return status().find("\"id\":1,") == std::string::npos; }, 10s))
      << status();
  tov::ipc::Envelope asks;
  asks.query = "asks";
  auto pending = tov::ipc::send_request(data() / "ipc.json", asks);
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending, "{\"asks\":[]}\n");
  tov::ipc::Envelope yes;
  yes.action = "yes";
  yes.ids = {7};
  auto told = tov::ipc::send_request(data() / "ipc.json", yes);
  ASSERT_TRUE(told);
  EXPECT_EQ(
      *told,
      "{\"done\":[],\"skipped\":[{\"id\":7,\"why\":\"no such question: answered already or replaced\"}]}\n");
  EXPECT_TRUE(fs::exists(downloads() / "a.bin")) << "the removal deleted the file it was not asked to";
  stop(program);
}

// Each run of a download logs its own lines from its first, as the window's
// log shows them: a resume's "Resuming" and "Complete", and a resume that
// fails at once its "Failed".
TEST_F(HeadlessChannel, EachRunOfADownloadLogsItsOwnLinesFromTheFirst) {
  auto program = start_main();
  cli({"api", "on"});
  // Slow enough to be paused before it ends on a busy machine.
  add(url("/paced/a.bin"));
  add(url("/paced/b.bin"));
  // Both under way: their state files are written before their first bytes.
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        return fs::exists(downloads() / "a.bin.tov.json") && fs::exists(downloads() / "b.bin.tov.json") &&
               status_of(1) == "Downloading" && status_of(2) == "Downloading";
      },
      20s));
  EXPECT_EQ(answer({"pause", "1", "2"}), "{\"done\":[1,2],\"skipped\":[]}");
  ASSERT_TRUE(reaches(1, "Stopped"));
  ASSERT_TRUE(reaches(2, "Stopped"));
  // The second's part file goes while it is stopped: its next run cannot
  // resume it.
  fs::remove(downloads() / "b.bin.tov.part");
  EXPECT_EQ(answer({"start", "1", "2"}), "{\"done\":[1,2],\"skipped\":[]}");
  ASSERT_TRUE(reaches(1, "Complete", 60s));
  ASSERT_TRUE(reaches(2, "Error"));
  stop(program);

  auto saved = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 2u);
  auto texts = [&](std::size_t at) {
    std::vector<std::string> lines;
    for (const auto& entry : saved->items[at].log)
      lines.push_back(entry.text);
    return lines;
  };
  auto holds = [](const std::vector<std::string>& lines, std::string_view start) {
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(start); });
  };
  const std::vector<std::string> resumed = texts(0);
  const std::vector<std::string> failed = texts(1);
  EXPECT_TRUE(holds(resumed, "Resuming: ")) << fmt::format("{}", fmt::join(resumed, " | "));
  EXPECT_TRUE(holds(resumed, "Complete: " + (downloads() / "a.bin").string()))
      << fmt::format("{}", fmt::join(resumed, " | "));
  ASSERT_FALSE(failed.empty());
  EXPECT_TRUE(failed.back().starts_with("Failed: cannot resume: "))
      << fmt::format("{}", fmt::join(failed, " | "));
  EXPECT_EQ(tov::test::sha256_hex(tov::test::read_file(downloads() / "a.bin")),
            tov::test::sha256_hex(content_));
}
