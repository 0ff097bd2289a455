// `tolvane --headless` with a debrid account, against the fake services and
// nginx on 127.0.0.1: a magnet link handed over the channel goes to the
// account's cloud, a file-host link is unlocked through it; whichever road
// fails ends the download's log with its "Failed: ..." line, and a passing
// refusal of the unlock is asked again.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "debrid/fake_service.hpp"
#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Runs the real program once per scenario on a freshly written data folder, points its debrid
// traffic at a scripted fake, hands it one address over the local channel and judges it by the
// status and the log it leaves. ended_log does all of that; the tests bring only scripts and
// expected outcomes. The fixture's nginx is both the file host and the server the unlocked link
// leads to. The fake outlives each run, so a test can still look at the requests it got.
const fs::path k_debrid_main = fs::path(TOV_BIN_DIR) / "tolvane";
const fs::path k_debrid_cli = fs::path(TOV_BIN_DIR) / "tolvane-cli";

// One scripted reply, a status and a JSON body; a script maps a request path to such replies.
json answer(json body, int status = 200) {
  return json{{"status", status}, {"json", std::move(body)}};
}

class HeadlessDebrid : public testing::Test {
protected:
  void SetUp() override {
#ifndef TOV_DEBRID_FAKES
    // The skip returns from SetUp and gtest then leaves the test body out, so without the fakes
    // nginx is never started.
    GTEST_SKIP() << "built without TOV_DEBRID_FAKES: the program cannot be pointed at the fake services";
#endif
    // 100,000 bytes, the size the scripted unlock below names as its filesize. The unnamed stream
    // closes at the end of the statement, so the file is complete before nginx serves it.
    std::ofstream(nginx_.root() / "stored.bin", std::ios::binary) << std::string(100'000, 's');
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  fs::path data() const {
    return dir_.path() / "data";
  }
  std::string stored() const {
    return fmt::format("http://127.0.0.1:{}/stored.bin", nginx_.port());
  }

  // The program with one account of `service` ("RealDebrid", "AllDebrid",
  // "Premiumize") and torrents through it, the fake answering `script`; then
  // `address` handed over the channel and the download's log once it ended.
  std::vector<std::string> ended_log(const std::string& service, const json& script,
                                     const std::string& address, std::string& status) {
    // A test may call this several times on one folder: without the clean start, the previous
    // case's download would be item 0 again.
    fs::remove_all(data());
    fs::create_directories(data());
    // The secret is a JSON text held inside a string, not a nested object.
    const json account = {{"id", 4},
                          {"service", service},
                          {"enabled", true},
                          {"user", "fan"},
                          {"secret", R"({"kind":"token","token":"key"})"}};
    // The list starts empty, so the one address handed over below is index 0 both in the status
    // listing and in the saved items.
    std::ofstream(data() / "downloads.json") << json{
        {"version", 2},
        {"next_id", 1},
        {"items", json::array()},
        {"columns", nullptr},
        {"settings",
         {{"debrid_on", true},
          {"debrid_torrents", true},
          {"debrid_accounts", {account}},
          {"default_folder", (dir_.path() / "out").string()}}},
        {"queues", json::array()}}.dump();
    // Held by the fixture and not by a local, because a test reads the requests after this method
    // has returned; the next call replaces it.
    fake_ = std::make_unique<tov::debrid::test::FakeService>(script);
    EXPECT_TRUE(fake_->started());
    // Serves the program and the CLI calls alike: the CLI is given no --data, so TOV_DATA_DIR
    // names the folder to it.
    auto env = tov::test::with_env({{"TOV_DATA_DIR", data().string()},
                                    {"TOV_REMOTE", "off"},
                                    {"TOV_DEBRID_FAKE_BASE", fake_->base()},
                                    {"TOV_DEBRID_FAKE_ROOT", fake_->ca_der_file().string()}});
    auto program =
        tov::test::start_program({k_debrid_main.string(), "--headless", "--data", data().string()}, env);
    // The checks in this method are EXPECT_ ones: gtest's ASSERT_ macros return without a value,
    // which a method that returns the log can't do.
    EXPECT_TRUE(tov::test::wait_until(
        [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 10s))
        << program.err_so_far();
    EXPECT_EQ(tov::test::run_program({k_debrid_cli.string(), "api", "on"}, env).code, 0);
    // Waits until the account's host list is in, so that the add sees it.
    tov::test::wait_until([&] { return !fake_->requests().empty(); }, 10s);
    // A request at the fake proves only that the program asked; the pause gives it time to take in
    // the answer.
    std::this_thread::sleep_for(500ms);
    tov::ipc::Envelope request;
    request.url = address;
    auto handed = tov::ipc::send_request(data() / "ipc.json", request);
    EXPECT_TRUE(handed) << handed.error().message();
    auto ended = [&] {
      auto run = tov::test::run_program({k_debrid_cli.string(), "status"}, env);
      // Parsing without exceptions turns output that is no JSON into a value that is not an
      // object, so the poll goes on instead of throwing.
      auto listed = json::parse(run.out, nullptr, false);
      if (!listed.is_object() || listed["downloads"].empty())
        return false;
      // Written on each poll, so after a timeout the caller and the message below have the last
      // status seen.
      status = listed["downloads"][0]["status"].get<std::string>();
      return status == "Error" || status == "Complete";
    };
    EXPECT_TRUE(tov::test::wait_until(ended, 30s)) << status;
    ::kill(program.pid(), SIGTERM);
    // The log is read from the list on disk, so the program has to end, and save, before the file
    // is opened.
    EXPECT_TRUE(program.wait_for(10s));
    std::vector<std::string> lines;
    auto saved = json::parse(tov::test::read_file(data() / "downloads.json"), nullptr, false);
    // Element 1 of a log entry is its text. An unreadable list or one without items gives an empty
    // result, which callers must check before using the last line.
    if (saved.is_object() && !saved["items"].empty())
      for (const auto& line : saved["items"][0]["log"])
        lines.push_back(line[1].get<std::string>());
    return lines;
  }

  // Must stay above nginx_, whose folder is built from it; members go in reverse order, so nginx_
  // is destroyed before the folder's owner.
  tov::test::TempDir dir_;
  tov::test::Nginx nginx_{dir_.path() / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }"};
  std::unique_ptr<tov::debrid::test::FakeService> fake_;
};

// No such torrent has to exist: each script that is given this link refuses it.
const std::string k_magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=film";

TEST_F(HeadlessDebrid, EveryRoadThatFailsEndsTheLogWithItsFailedLine) {
  // Names nginx's address as a supported host, so that the link to stored.bin goes to the account
  // for unlocking.
  const json rd_hosts = {answer(json::array({"127.0.0.1"}))};
  struct Case {
    std::string name;
    std::string service;
    json script;
    bool magnet; // else the file-host link
    std::string failed;
  };
  // Real-Debrid refuses with an HTTP error status and a number, the other two with status 200 and
  // an error code in the body. Each has to end in the program's own words: error_code 20 becomes
  // "this needs a premium account", and AllDebrid's message "x" is not shown.
  const std::vector<Case> cases = {
      {"Real-Debrid refuses the magnet link", "RealDebrid",
       json{{"/rest/1.0/hosts/domains", rd_hosts},
            {"/rest/1.0/torrents/addMagnet",
             {answer({{"error", "hoster_unsupported"}, {"error_code", 16}}, 400)}}},
       true, "Failed: Real-Debrid: this file host isn't supported"},
      {"AllDebrid refuses the magnet link", "AllDebrid",
       json{{"/alldebrid/v4/hosts/domains",
             {answer({{"status", "success"}, {"data", {{"hosts", {"127.0.0.1"}}}}})}},
            {"/alldebrid/v4/magnet/upload",
             {answer(
                 {{"status", "error"}, {"error", {{"code", "MAGNET_MUST_BE_PREMIUM"}, {"message", "x"}}}})}}},
       true, "Failed: AllDebrid: this needs a premium account"},
      {"Premiumize refuses the magnet link", "Premiumize",
       json{{"/api/services/list",
             {answer({{"status", "success"}, {"directdl", {"h"}}, {"aliases", {{"h", {"127.0.0.1"}}}}})}},
            {"/api/transfer/create",
             {answer({{"status", "error"}, {"code", "permission_denied"}, {"message", "blocked"}})}}},
       true, "Failed: Premiumize: the account is locked or not activated"},
      {"Real-Debrid won't unlock the link", "RealDebrid",
       json{{"/rest/1.0/hosts/domains", rd_hosts},
            {"/rest/1.0/unrestrict/link", {answer({{"error", "not_premium"}, {"error_code", 20}}, 403)}}},
       false, "Failed: Real-Debrid: this needs a premium account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string status;
    auto lines = ended_log(c.service, c.script, c.magnet ? k_magnet : stored(), status);
    EXPECT_EQ(status, "Error");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.failed) << testing::PrintToString(lines);
    // The last line alone would not show a failure that was logged twice.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("Failed: "); }), 1)
        << testing::PrintToString(lines);
  }
}

TEST_F(HeadlessDebrid, AnUnlockTheServiceAsksToSlowDownIsAskedAgainAfterItsDelay) {
  // The unlock's replies are used in order: first a 429 that asks for 2 seconds, then the link to
  // stored.bin.
  const json script = {
      {"/rest/1.0/hosts/domains", {answer(json::array({"127.0.0.1"}))}},
      {"/rest/1.0/unrestrict/link",
       {{{"status", 429}, {"headers", {{"Retry-After", "2"}}}, {"json", {{"error_code", 5}}}},
        answer({{"id", "X1"}, {"filename", "rd.bin"}, {"filesize", 100000}, {"download", stored()}})}}};
  std::string status;
  auto lines = ended_log("RealDebrid", script, stored(), status);
  EXPECT_EQ(status, "Complete") << testing::PrintToString(lines);
  const auto asked = fake_->requests_to("/rest/1.0/unrestrict/link");
  // One refused request and one repeat; fewer would also make the index 1 below invalid.
  ASSERT_EQ(asked.size(), 2U) << testing::PrintToString(lines);
  // Times are in seconds; 1.9 instead of 2 leaves a little room for timer and clock differences.
  EXPECT_GE(asked[1]["time"].get<double>() - asked[0]["time"].get<double>(), 1.9);
}

} // namespace
