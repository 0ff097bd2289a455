// The running program's automation channel as its clients meet it:
// `tolvane --headless` in a temporary data folder, the console and raw
// channel clients against it, downloads from a local nginx.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/envelope.hpp"
#include "platform/unique_fd.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::ProgramRun;

const fs::path k_main = fs::path(TOV_BIN_DIR) / "tolvane";
const fs::path k_cli = fs::path(TOV_BIN_DIR) / "tolvane-cli";

class ChannelProgram : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(nginx_.root() / "a.bin", std::ios::binary)
        << tov::test::random_bytes(3 * 1024 * 1024 + 5, 21);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  fs::path data() const { return dir_.path() / "data"; }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }

  tov::test::RunningProgram start_main() {
    auto program = tov::test::start_program({k_main.string(), "--headless", "--data", data().string(),
                                             "--downloads", (dir_.path() / "dl").string()},
                                            tov::test::with_env({{"TOV_REMOTE", "off"}}));
    EXPECT_TRUE(tov::test::wait_until(
        [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 10s))
        << program.err_so_far();
    return program;
  }

  ProgramRun cli(std::vector<std::string> args) {
    args.insert(args.begin(), k_cli.string());
    return tov::test::run_program(args, tov::test::with_env({{"TOV_DATA_DIR", data().string()}}));
  }
  // The answer line the console printed.
  std::string answer(std::vector<std::string> args) {
    auto run = cli(std::move(args));
    return run.out.substr(0, run.out.find('\n'));
  }

  void add(std::string address) {
    tov::ipc::Envelope request;
    request.url = std::move(address);
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, "ok\n");
  }

  bool reaches(std::uint64_t id, std::string_view wanted) {
    std::regex pattern(fmt::format(R"rx(\{{"id":{},[^}}]*"status":"(\w+)")rx", id));
    return tov::test::wait_until([&] {
      std::smatch found;
      std::string out = cli({"status"}).out;
      return std::regex_search(out, found, pattern) && found[1].str() == wanted;
    });
  }

  void stop(tov::test::RunningProgram& program) {
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(15s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
  }

  tov::test::TempDir dir_;
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slower/ { alias {root}/; limit_rate 10k; }
    })"};
};

// Other programs of the machine may connect and wait without the token, and
// more clients than places may ask at once: the console, the browser host
// and the assistant are still answered.
TEST_F(ChannelProgram, TheProgramsClientsAreServedWhatever) {
  auto program = start_main();
  auto endpoint = tov::ipc::read_endpoint_json(tov::test::read_file(data() / "ipc.json"));
  ASSERT_TRUE(endpoint);
  std::vector<tov::platform::UniqueFd> waiting;
  for (int i = 0; i < 100; ++i) {
    tov::platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(endpoint->port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(::send(fd.get(), "{", 1, MSG_NOSIGNAL), 1);
    waiting.push_back(std::move(fd));
  }
  auto off = cli({"status"});
  EXPECT_NE(off.out.find(R"("code":"api-off")"), std::string::npos) << off.out << off.err;
  EXPECT_EQ(cli({"api", "on"}).code, 0);

  constexpr int k_clients = 60;
  std::vector<std::string> answers(k_clients);
  std::vector<std::thread> clients;
  tov::test::Latch go;
  for (int i = 0; i < k_clients; ++i)
    clients.emplace_back([&, i] {
      go.wait();
      tov::ipc::Envelope request;
      request.query = "list";
      auto answer = tov::ipc::send_request(data() / "ipc.json", request);
      answers[i] = answer ? *answer : answer.error().message();
    });
  go.release();
  for (auto& client : clients)
    client.join();
  for (const auto& answer : answers)
    EXPECT_TRUE(answer.starts_with("{\"downloads\":")) << answer;
  stop(program);
}

// Each answer of the running program is printed as the one line it is, for
// a person and for a script reading a line per command.
TEST_F(ChannelProgram, EveryAnswerIsPrintedAsOneLine) {
  auto program = start_main();
  const std::vector<std::string> commands[] = {{"status"},      {"api", "on"},        {"status"},
                                               {"pause", "7"},  {"start", "7"},       {"remove", "7"},
                                               {"delete", "7"}, {"--json", "status"}, {"api", "off"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(command, " ")));
    const ProgramRun run = cli(command);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(run.out.starts_with("{") && run.out.ends_with("}\n")) << run.out;
    EXPECT_EQ(run.err, "");
  }
  stop(program);
}

// Starting the queue as an automation client asks it (the assistant's
// flag, the channel's queue action) needs the automation API; a second
// start's `/s`, which the user typed, is handed over as the toolbar's
// button would start it.
TEST_F(ChannelProgram, TheAutomationSwitchStandsBeforeStartingTheQueue) {
  auto program = start_main();
  const std::string off =
      "{\"error\":\"the automation API is off (tolvane-cli api on)\",\"code\":\"api-off\"}\n";
  tov::ipc::Envelope assistant;
  assistant.start_queue = true;
  assistant.automation = true;
  tov::ipc::Envelope action;
  action.action = "start_queue";
  action.queue = "Main download queue";
  tov::ipc::Envelope second_start;
  second_start.start_queue = true;
  const struct {
    const char* name;
    tov::ipc::Envelope request;
    std::string answer;
  } cases[] = {{"the assistant's flag", assistant, off},
               {"the queue action", action, off},
               {"a second start's /s", second_start, "ok\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = tov::ipc::send_request(data() / "ipc.json", c.request);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, c.answer);
  }
  stop(program);
}

// A list file keeps names that are not UTF-8 (a file system keeps any
// bytes): the status answers every download, such a name with its bad bytes
// replaced, where one of them emptied the whole answer.
TEST_F(ChannelProgram, TheStatusOfAListWithANameThatIsNotUtf8IsWhole) {
  fs::create_directories(data());
  fs::copy_file(fs::path(TOV_TEST_FIXTURES) / "app" / "store" / "list_v2.json", data() / "downloads.json");
  auto program = start_main();
  ASSERT_EQ(answer({"api", "on"}), "{\"api\":true}");
  const ProgramRun status = cli({"status"});
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(status.err, "");
  for (const char* part : {"{\"id\":1,", "{\"id\":2,", "\"file\":\"odd\xef\xbf\xbd\xef\xbf\xbd name.bin\""})
    EXPECT_NE(status.out.find(part), std::string::npos) << part << " in " << status.out;
  stop(program);
}

// A pause is answered once the download has stopped, so a remove sent right
// after it takes the download away.
TEST_F(ChannelProgram, ARemoveRightAfterAPauseRemovesTheDownload) {
  auto program = start_main();
  cli({"api", "on"});
  auto act = [&](std::string action, std::uint64_t id) {
    tov::ipc::Envelope request;
    request.action = std::move(action);
    request.ids = {id};
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    return answer ? *answer : answer.error().message();
  };
  for (std::uint64_t id : {1, 2, 3}) {
    add(url("/slower/a.bin"));
    ASSERT_TRUE(reaches(id, "Downloading"));
    const std::string done = fmt::format("{{\"done\":[{}],\"skipped\":[]}}\n", id);
    EXPECT_EQ(act("pause", id), done);
    EXPECT_EQ(act("remove", id), done);
  }
  stop(program);
}

// Without a window every add says in the log what became of it, and a
// refused one tells its sender why.
TEST_F(ChannelProgram, AddsAreLoggedWithTheirAnswer) {
  auto program = start_main();
  add(url("/a.bin"));
  tov::ipc::Envelope hidden;
  hidden.url = url("/b.bin");
  hidden.name = ".profile";
  auto refused = tov::ipc::send_request(data() / "ipc.json", hidden);
  ASSERT_TRUE(refused) << refused.error().message();
  EXPECT_TRUE(refused->starts_with("{\"error\":")) << *refused;
  stop(program);
  std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  EXPECT_NE(log.find("headless: added: {\"id\":1,\"pending\":false}"), std::string::npos) << log;
  EXPECT_NE(log.find("headless: added: {\"error\":"), std::string::npos) << log;
}

} // namespace
