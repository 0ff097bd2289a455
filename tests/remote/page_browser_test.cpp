// The phone page in a real browser (headless Chromium over its DevTools
// protocol) against the server on 127.0.0.1: a phone whose language is
// written right to left gets the page in that direction, with no console
// error, exception or Content-Security-Policy violation. Its screenshot is
// kept in test-output/phone_page/.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "server_fixture.hpp"
#include "support/devtools.hpp"

namespace tov::test {
namespace {

namespace fs = std::filesystem;

class PageInBrowser : public ServerFixture {
protected:
  void SetUp() override {
    if (!fs::exists(k_chromium))
      GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    ServerFixture::SetUp();
  }
};

TEST_F(PageInBrowser, ARightToLeftLanguageTurnsThePage) {
  std::ifstream in(dir / "remote" / "cert.der", std::ios::binary);
  std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto browser = Browser::start(dir.path() / "profile", {spki_pin_flag(der)}, why);
  ASSERT_TRUE(browser) << why;
  // The stand-in application's texts know Hebrew, written right to left.
  auto agent = browser->evaluate("navigator.userAgent");
  browser->call("Network.setUserAgentOverride", {{"userAgent", agent}, {"acceptLanguage", "he"}});
  browser->navigate("https://" + host + "/");
  ASSERT_TRUE(
      browser->wait_for("document.documentElement.dir === 'rtl' && document.documentElement.lang === 'he'"
                        " && !document.getElementById('pair').hidden"))
      << browser->evaluate("document.documentElement.outerHTML.slice(0, 120)");
  browser->screenshot(fs::path(TOV_BUILD_DIR) / "test-output" / "phone_page" / "right-to-left.png");
  for (const auto& error : browser->errors())
    ADD_FAILURE() << error;
}

} // namespace
} // namespace tov::test
