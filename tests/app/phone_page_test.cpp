// The phone page in a real browser (headless Chromium over its DevTools
// protocol) against a headless tolvane that listens on 127.0.0.1 only and
// downloads from a local nginx: pairing with the code the automation
// channel hands out, adding an address until it is complete, pausing,
// removing with the file and forgetting the device (the program ships
// English only; the page's right-to-left form is in the remote control's
// own tests). Any console error, uncaught exception or
// Content-Security-Policy violation fails it; each step's screenshot is kept
// in test-output/phone_page/.
#include <csignal>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ipc/client.hpp"
#include "support/devtools.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

const fs::path k_main = fs::path(TOV_BIN_DIR) / "tolvane";
const fs::path k_shots = fs::path(TOV_BUILD_DIR) / "test-output" / "phone_page";

// The row of the download whose file is `name`, as a JavaScript expression.
std::string row(const std::string& name) {
  return fmt::format("[...document.querySelectorAll('#list .row')].find((r) => r.querySelector('.file')"
                     ".textContent === '{}')",
                     name);
}

class PhonePage : public testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(tov::test::k_chromium))
      GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    fast_ = tov::test::random_bytes(300 * 1024, 3);
    std::ofstream(nginx_.root() / "fast.bin", std::ios::binary) << fast_;
    std::ofstream(nginx_.root() / "slow.bin", std::ios::binary) << tov::test::random_bytes(4 << 20, 4);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  void TearDown() override {
    if (program_) {
      ::kill(program_->pid(), SIGTERM);
      EXPECT_TRUE(program_->wait_for(15s));
    }
  }

  // The headless program with its remote control on 127.0.0.1; the code a
  // phone pairs with, as the automation channel's pairing answer gives it,
  // and the page's address.
  void start_program() {
    const std::uint16_t port = tov::test::free_port();
    program_.emplace(tov::test::start_program({k_main.string(), "--headless", "--data", data().string(),
                                               "--downloads", downloads().string(), "--listen", "127.0.0.1",
                                               "--port", std::to_string(port)}));
    ASSERT_TRUE(tov::test::wait_until(
        [&] { return program_->out_so_far().find("The remote control listens at") != std::string::npos; },
        15s))
        << program_->out_so_far() << program_->err_so_far();
    tov::ipc::Envelope pair;
    pair.pair = true;
    auto answer = tov::ipc::send_request(data() / "ipc.json", pair);
    ASSERT_TRUE(answer) << answer.error().message();
    auto paired = json::parse(*answer);
    code_ = paired.at("code").get<std::string>();
    page_ = paired.at("urls").at(0).get<std::string>();
    ASSERT_EQ(page_, fmt::format("https://127.0.0.1:{}/", port));
  }

  void start_browser() {
    std::ifstream in(data() / "remote" / "cert.der", std::ios::binary);
    std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto pin = tov::test::spki_pin_flag(der);
    ASSERT_FALSE(pin.empty());
    std::string why;
    browser_ = tov::test::Browser::start(dir_.path() / "profile", {pin}, why);
    ASSERT_TRUE(browser_) << why;
  }

  // Keeps the page's picture and fails on anything the page reported.
  void step(const std::string& name) {
    browser_->screenshot(k_shots / (name + ".png"));
    for (const auto& error : browser_->errors())
      ADD_FAILURE() << name << ": " << error;
    browser_->forget_errors();
  }

  void click(const std::string& element) {
    ASSERT_EQ(browser_->evaluate(fmt::format("(() => {{ {}.click(); return true; }})()", element)), true)
        << element;
  }

  // Removes the download with its file through the page's dialog.
  void remove_with_file(const std::string& name) {
    click(row(name) + ".querySelector('.remove')");
    ASSERT_TRUE(browser_->wait_for("document.getElementById('confirm').open"));
    click("document.getElementById('confirm-file')");
    click("document.getElementById('confirm-ok')");
    ASSERT_TRUE(browser_->wait_for(fmt::format("!{}", row(name)))) << name;
  }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path downloads() const { return dir_.path() / "downloads"; }
  std::string url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}/{}", nginx_.port(), path);
  }

  tov::test::TempDir dir_;
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location = /slow.bin { limit_rate 64k; }
    })"};
  std::string fast_;
  std::optional<tov::test::RunningProgram> program_;
  std::unique_ptr<tov::test::Browser> browser_;
  std::string code_;
  std::string page_;
};

TEST_F(PhonePage, PairsAddsPausesRemovesAndForgetsInARealBrowser) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(start_browser());

  // The QR code's address carries the code: the page fills it in.
  browser_->navigate(page_ + "#pair=" + code_);
  ASSERT_TRUE(browser_->wait_for(fmt::format(
      "!document.getElementById('pair').hidden && document.getElementById('code').value === '{} {}'",
      code_.substr(0, 4), code_.substr(4))));
  step("1-pair");
  ASSERT_EQ(browser_->evaluate("document.documentElement.dir"), "ltr");
  browser_->evaluate("document.getElementById('name').value = 'Test phone'");
  click("document.querySelector('#pair-form button[type=submit]')");
  ASSERT_TRUE(browser_->wait_for("!document.getElementById('main').hidden"));
  step("2-paired");
  EXPECT_NE(tov::test::read_file(data() / "remote" / "devices.json").find("Test phone"), std::string::npos);

  browser_->evaluate(fmt::format("document.getElementById('url').value = '{}'", url("fast.bin")));
  click("document.querySelector('#add button[type=submit]')");
  ASSERT_TRUE(
      browser_->wait_for(fmt::format("{}?.querySelector('.state.Complete') != null", row("fast.bin")), 30s))
      << tov::test::read_file(data() / "downloads.json");
  step("3-complete");
  EXPECT_EQ(tov::test::read_file(downloads() / "fast.bin"), fast_);

  browser_->evaluate(fmt::format("document.getElementById('url').value = '{}'", url("slow.bin")));
  click("document.querySelector('#add button[type=submit]')");
  ASSERT_TRUE(
      browser_->wait_for(fmt::format("{}?.querySelector('.state.Downloading') != null", row("slow.bin"))));
  click(row("slow.bin") + ".querySelector('.toggle')");
  ASSERT_TRUE(browser_->wait_for(
      fmt::format("(({{r}}) => r && !r.querySelector('.state.Downloading') && r.querySelector('.toggle')"
                  ".textContent === 'Start')({{r: {}}})",
                  row("slow.bin"))));
  step("4-paused");

  ASSERT_NO_FATAL_FAILURE(remove_with_file("slow.bin"));
  ASSERT_NO_FATAL_FAILURE(remove_with_file("fast.bin"));
  ASSERT_TRUE(browser_->wait_for("!document.getElementById('empty').hidden"));
  step("5-removed");
  EXPECT_FALSE(fs::exists(downloads() / "fast.bin"));
  EXPECT_FALSE(fs::exists(downloads() / "slow.bin"));
  EXPECT_FALSE(fs::exists(downloads() / "slow.bin.tov.part"));

  click("document.getElementById('menu')");
  click("document.getElementById('forget')"); // its confirm() is accepted
  ASSERT_TRUE(browser_->wait_for("!document.getElementById('pair').hidden"));
  step("6-forgotten");
  EXPECT_TRUE(tov::test::wait_until([&] {
    return json::parse(tov::test::read_file(data() / "remote" / "devices.json")) == json::array();
  }));

  // The watch on the page's policy sees a violation when there is one.
  browser_->evaluate("(() => { const s = document.createElement('script'); s.textContent = 'window.x = 1';"
                     " document.body.appendChild(s); return true; })()");
  EXPECT_TRUE(tov::test::wait_until([&] {
    browser_->evaluate("1");
    for (const auto& error : browser_->errors())
      if (error.find("CSP violation: script-src") != std::string::npos)
        return true;
    return false;
  }));
  browser_->forget_errors();
}

} // namespace
