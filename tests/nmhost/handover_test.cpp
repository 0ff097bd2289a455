// Captured downloads reaching the main program: a running headless main
// takes one and downloads it from nginx with the browser's referrer and
// cookies; with no main running the host starts the program named beside it,
// gives up on one that does not come up, and goes on answering.
#include <csignal>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "host_process.hpp"
#include "ipc/endpoint.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"

namespace {

using tov::nmhost::test::HostProcess;
using tov::nmhost::test::k_chrome_origin;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_main = fs::path(TOV_BIN_DIR) / "tolvane";
constexpr const char* k_chrome = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36";

class HostHandover : public testing::Test {
protected:
  void SetUp() override {
    content_ = tov::test::random_bytes(256 * 1024 + 3, 7);
    std::ofstream(nginx_.root() / "f.zip", std::ios::binary) << content_;
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    // The host looks for "app-path" beside its own file: a copy of it lives
    // in the test's folder (a hard link where the file system allows one).
    fs::create_directories(dir_ / "host");
    std::error_code ec;
    fs::create_hard_link(tov::nmhost::test::k_host, host_program(), ec);
    if (ec)
      fs::copy_file(tov::nmhost::test::k_host, host_program());
  }
  void TearDown() override {
    // A main the host started runs in its own session: end it by its pid.
    auto endpoint = tov::ipc::read_endpoint_json(tov::test::read_file(data() / "ipc.json"));
    if (started_main_ && endpoint && endpoint->pid > 0) {
      ::kill(static_cast<pid_t>(endpoint->pid), SIGTERM);
      tov::test::wait_until([&] { return ::kill(static_cast<pid_t>(endpoint->pid), 0) != 0; }, 15s);
    }
  }

  fs::path host_program() const { return dir_ / "host/tolvane-nmhost"; }
  fs::path data() const { return dir_ / "data"; }
  fs::path downloads() const { return dir_ / "downloads"; }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  void set_app_path(const std::string& text) { std::ofstream(dir_ / "host/app-path") << text; }

  // `more` is added to the host's environment (an empty value unsets).
  HostProcess host(std::string waits = "", std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> env{{"TOV_DATA_DIR", data().string()},
                                                         {"HOME", dir_.path().string()}};
    env.insert(env.end(), more.begin(), more.end());
    if (!waits.empty())
      env.emplace_back("TOV_NMHOST_START_WAITS", waits);
    return HostProcess({k_chrome_origin}, env, host_program());
  }

  json download() const {
    return {{"url", url("/guarded/f.zip")},
            {"referrer", url("/page.html")},
            {"cookies", "session=s3cret"},
            {"userAgent", k_chrome},
            {"size", content_.size()}};
  }

  bool downloaded() const {
    // A .zip goes to the category's folder.
    fs::path file = downloads() / "Compressed/f.zip";
    return tov::test::wait_until(
        [&] {
          return fs::exists(file) && !fs::exists(downloads() / "Compressed/f.zip.tov.json") &&
                 tov::test::read_file(file) == content_;
        },
        20s);
  }

  std::string content_;
  bool started_main_ = false;
  tov::test::TempDir dir_;
  // The file is served only to a request carrying the page as its referrer
  // and the browser's cookie, as a site behind a sign-in does.
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../logs/access.log;
      location /guarded/ {
        if ($http_referer != "http://127.0.0.1:{port}/page.html") { return 403; }
        if ($http_cookie != "session=s3cret") { return 403; }
        alias {root}/;
      }
    })"};
};

TEST_F(HostHandover, ACaptureReachesTheRunningProgramWhichDownloadsWithReferrerAndCookies) {
  auto main = tov::test::start_program(
      {k_main.string(), "--headless", "--data", data().string(), "--downloads", downloads().string()},
      tov::test::with_env({{"TOV_REMOTE", "off"}}));
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return main.out_so_far().find("The remote control") != std::string::npos; }, 15s))
      << main.err_so_far();
  auto nmhost = host();
  EXPECT_EQ(nmhost.ask(download()), json({{"ok", true}})) << nmhost.err();
  EXPECT_TRUE(downloaded()) << tov::test::read_file(dir_ / "nginx/logs/access.log")
                            << tov::test::read_file(data() / "downloads.json");
  // What the program does not carry out (links need the link grabber's
  // window) is not reported done; the site lists change without a window.
  {
    const json message{{"links", {url("/a.zip"), url("/b.zip")}}};
    json reply = nmhost.ask(message);
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_EQ(reply["why"], "refused") << reply.dump();
  }
  for (const json& message : {json{{"hideSite", "v.example"}}, json{{"excludeSite", "x.example"}}})
    EXPECT_EQ(nmhost.ask(message), json({{"ok", true}})) << message.dump();
  EXPECT_EQ(nmhost.finish(), 0);
  ::kill(main.pid(), SIGTERM);
  EXPECT_TRUE(main.wait_for(15s));
}

TEST_F(HostHandover, WithNoProgramRunningTheHostStartsTheOneBesideIt) {
  fs::path wrapper = dir_ / "start-main";
  std::ofstream(wrapper) << fmt::format(
      "#!/bin/sh\nexport TOV_REMOTE=off\nexec '{}' --headless --data '{}' --downloads '{}'\n",
      k_main.string(), data().string(), downloads().string());
  fs::permissions(wrapper, fs::perms::owner_all);
  set_app_path("  " + wrapper.string() + "\n");
  started_main_ = true;
  auto nmhost = host();
  EXPECT_EQ(nmhost.ask(download()), json({{"ok", true}})) << nmhost.err();
  EXPECT_TRUE(downloaded()) << tov::test::read_file(dir_ / "nginx/logs/access.log");
  EXPECT_EQ(nmhost.finish(), 0);
}

TEST_F(HostHandover, AProgramThatCannotStartOrDoesNotComeUpIsReportedAndTheHostGoesOn) {
  struct Case {
    std::string app_path;
    std::string error;
  };
  const Case cases[] = {
      {"/bin/false", "Tolvane did not start"},
      // The window program with no display to open its window on says so.
      {k_main.string(), "Tolvane did not start: no display to open windows on"},
      {"/nonexistent/tolvane", "cannot start /nonexistent/tolvane: exec: No such file or directory"},
      {" \n",
       fmt::format("cannot start {}: exec: No such file or directory", (dir_ / "host/tolvane").string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_path);
    set_app_path(c.app_path);
    auto nmhost = host("3000,300", {{"DISPLAY", ""},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"TOV_CRASH_MONITOR", "off"},
                                    {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(nmhost.ask(download()), json({{"ok", false}, {"error", c.error}, {"why", "not-running"}}));
    EXPECT_EQ(nmhost.ask({{"open", true}})["why"], "not-running");
    EXPECT_EQ(nmhost.ask({{"hello", true}})["ok"], true);
    EXPECT_EQ(nmhost.finish(), 0) << nmhost.err();
  }
}

} // namespace
