// tolvane-mcp against the client assistants use: the official TypeScript
// SDK from npm (pinned, installed once into the build tree) spawning the
// server, against a headless tolvane downloading from a local nginx, against
// one with its window, and without any running program.
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "mcp_program.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_main = fs::path(TOV_BIN_DIR) / "tolvane";
const fs::path k_sdk = fs::path(TOV_BUILD_DIR) / "mcp-sdk";
// Not __FILE__: the build names sources relative to the build folder.
const fs::path k_here = fs::path(TOV_TESTS_DIR) / "mcp";

class SdkClient : public testing::Test {
protected:
  static void SetUpTestSuite() {
    auto installed = tov::test::run_program({(k_here / "sdk" / "install-sdk.sh").string(), k_sdk.string()},
                                            {}, std::chrono::minutes(5));
    install_error_ = installed.code == 0 ? "" : installed.err;
  }
  void SetUp() override { ASSERT_EQ(install_error_, "") << "npm install of the MCP SDK failed"; }

  // Runs the client script; its report goes into the test's output.
  void drive(std::string_view mode, std::vector<std::pair<std::string, std::string>> env) {
    env.emplace_back("TOLVANE_MCP", tov::mcp::test::k_mcp.string());
    env.emplace_back("TOV_DATA_DIR", data().string());
    auto run = tov::test::run_program(
        {"node", (k_here / "sdk_client.mjs").string(), k_sdk.string(), std::string(mode)},
        tov::test::with_env(std::move(env)), 120s);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with("done\n")) << run.out << run.err;
  }

  fs::path data() const { return dir_ / "data"; }

  static inline std::string install_error_;
  tov::test::TempDir dir_;
};

TEST_F(SdkClient, EveryToolAgainstAHeadlessProgram) {
  tov::test::Nginx nginx(dir_ / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 50k; }
    })");
  const std::string content = tov::test::random_bytes(2 * 1024 * 1024 + 3, 7);
  std::ofstream(nginx.root() / "a.bin", std::ios::binary) << content;
  ASSERT_TRUE(nginx.start()) << nginx.error_log();

  auto program = tov::test::start_program({k_main.string(), "--headless", "--data", data().string(),
                                           "--downloads", (dir_ / "downloads").string()},
                                          tov::test::with_env({{"TOV_REMOTE", "off"}}));
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 20s))
      << program.err_so_far();
  tov::ipc::Envelope api_on;
  api_on.api = true;
  auto switched = tov::ipc::send_request(data() / "ipc.json", api_on);
  ASSERT_TRUE(switched) << switched.error().message();

  std::string base = fmt::format("http://127.0.0.1:{}", nginx.port());
  fs::create_directories(dir_ / "bin");
  drive("with-program", {{"TEST_FAST_URL", base + "/a.bin"},
                         {"TEST_SLOW_URL", base + "/slow/a.bin"},
                         {"TEST_SIZE", std::to_string(content.size())},
                         {"TEST_DOWNLOADS", (dir_ / "downloads").string()},
                         {"TEST_OTHER_FOLDER", (dir_ / "bin").string()}});
  EXPECT_FALSE(fs::exists(dir_ / "downloads" / ".profile"));
  EXPECT_TRUE(fs::is_empty(dir_ / "bin"));

  tov::ipc::Envelope api_off;
  api_off.api = false;
  ASSERT_TRUE(tov::ipc::send_request(data() / "ipc.json", api_off));
  drive("api-off", {});
}

// The program's torrent session stays on 127.0.0.1 with DHT, LSD, UPnP and
// NAT-PMP off, and is given no peer.
TEST_F(SdkClient, MagnetLinksAreCheckedAndToldAsWaiting) {
  auto program =
      tov::test::start_program({k_main.string(), "--headless", "--data", data().string(), "--downloads",
                                (dir_ / "downloads").string()},
                               tov::test::with_env({{"TOV_REMOTE", "off"}, {"TOV_OFFSCREEN", "1"}}));
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return program.out_so_far().find("The remote control") != std::string::npos; }, 20s))
      << program.err_so_far();
  tov::ipc::Envelope api_on;
  api_on.api = true;
  ASSERT_TRUE(tov::ipc::send_request(data() / "ipc.json", api_on));
  drive("magnets", {});
}

// The window's torrent window asks which files to take before anything is
// listed. Its session stays on 127.0.0.1 with DHT, LSD, UPnP and NAT-PMP
// off, and is given no peer.
TEST_F(SdkClient, MagnetLinksWithTheWindowAreToldAsAskedOfTheUser) {
  tov::test::Xvfb xvfb;
  if (!xvfb.display())
    GTEST_SKIP() << "Xvfb did not start";
  fs::create_directories(data());
  std::ofstream(data() / "downloads.json") << R"({"version": 2, "next_id": 1, "items": [], "columns": null,
    "settings": {"language_asked": true, "language": "en", "automation_api": true, "torrent_dht": false,
    "torrent_lsd": false, "torrent_upnp": false}, "queues": []})";
  auto program = tov::test::start_program(
      {k_main.string()}, tov::test::with_env({{"DISPLAY", *xvfb.display()},
                                              {"XDG_DOWNLOAD_DIR", (dir_ / "downloads").string()},
                                              {"TOV_DATA_DIR", data().string()},
                                              {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                              {"TOV_LOG", "debug"},
                                              {"TOV_OFFSCREEN", "1"},
                                              {"TOV_CRASH_MONITOR", "off"},
                                              {"TOV_REMOTE", "off"},
                                              {"DBUS_SESSION_BUS_ADDRESS", ""},
                                              // Mesa keeps some of its allocations to the end.
                                              {"ASAN_OPTIONS", "detect_leaks=0"}}));
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        return tov::test::read_file(data() / "logs" / "tov.log").find("first frame drawn") !=
               std::string::npos;
      },
      30s))
      << program.err_so_far();
  drive("magnet-window", {});
  // The torrent window is up, waiting for the user.
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        return tov::test::output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb.display()))
                   .find("\"Add torrent\"") != std::string::npos;
      },
      20s));
}

TEST_F(SdkClient, EveryToolWithoutAProgram) {
  drive("without-program", {});
  // An endpoint file left by an earlier start, whose port another process
  // holds now: not trusted, and the token never goes there.
  tov::test::LoopbackServer stranger([](int) {});
  fs::create_directories(data());
  std::ofstream(data() / "ipc.json") << tov::ipc::write_endpoint_json(
      {stranger.port(), std::string(64, 'b'), static_cast<std::uint32_t>(::getppid())});
  drive("without-program", {});
  EXPECT_EQ(stranger.connections(), 0u);
}

} // namespace
