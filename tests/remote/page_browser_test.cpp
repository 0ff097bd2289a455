// The phone page in a real browser (headless Chromium over its DevTools
// protocol) against the server on 127.0.0.1: a phone whose language is
// written right to left gets the page in that direction, with no console
// error, exception or Content-Security-Policy violation; the dark look reads
// well and shows its banner. Screenshots are kept in test-output/phone_page/.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "server_fixture.hpp"
#include "support/devtools.hpp"
#include "support/latch.hpp"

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

// The WCAG contrast of every element's own text against what is painted
// behind it (its colour blended by the opacities on the way up), the worst
// first: [ratio, what, text].
constexpr const char* k_contrasts = R"js((() => {
  const rgba = (text) => { const m = text.match(/[\d.]+/g).map(Number); return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; };
  const over = (top, below) => [0, 1, 2].map((i) => top[i] * top[3] + below[i] * (1 - top[3])).concat([1]);
  const luminance = (c) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) { const c = rgba(getComputedStyle(e).backgroundColor); if (c[3] > 0) layers.push(c); if (c[3] >= 1) break; }
    let paint = [255, 255, 255, 1];
    for (const layer of layers.reverse()) paint = over(layer, paint);
    return paint;
  };
  const out = [];
  for (const el of document.querySelectorAll('body *')) {
    const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    const box = el.getBoundingClientRect();
    if (!own || !box.width || !box.height || getComputedStyle(el).visibility === 'hidden') continue;
    const back = behind(el);
    let color = rgba(getComputedStyle(el).color);
    let opacity = 1;
    for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    color = over([color[0], color[1], color[2], color[3] * opacity], back);
    const [a, b] = [luminance(color), luminance(back)].sort((x, y) => y - x);
    out.push([(a + 0.05) / (b + 0.05), el.tagName + (el.id ? '#' + el.id : '') + '.' + el.className, el.textContent.trim().slice(0, 40)]);
  }
  return out.sort((x, y) => x[0] - y[0]);
})())js";

// A phone in the dark look with a long list: every text reads at 4.5:1, the
// banner that says TOV does not answer shows at the top while the list is
// scrolled, and the remove dialog's check box sits on its label's line.
TEST_F(PageInBrowser, TheDarkPageIsReadableAndShowsItsBanner) {
  auto token = pair();
  nlohmann::json list = {{"downloads", nlohmann::json::array()}, {"speed", 2048}, {"free", 1073741824}};
  const char* statuses[] = {"Complete", "Error", "Downloading", "Paused"};
  for (int i = 0; i < 24; ++i)
    list["downloads"].push_back({{"id", i + 1},
                                 {"file", "file-" + std::to_string(i) + ".iso"},
                                 {"status", statuses[i % 4]},
                                 {"size", 1048576},
                                 {"downloaded", i % 4 == 0 ? 1048576 : 524288},
                                 {"speed", 4096},
                                 {"error", i % 4 == 1 ? "The server refused the address (404)" : ""}});
  {
    std::lock_guard lock(mutex);
    app_answer = list.dump();
  }
  std::ifstream in(dir / "remote" / "cert.der", std::ios::binary);
  std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto browser = Browser::start(dir.path() / "profile", {spki_pin_flag(der)}, why);
  ASSERT_TRUE(browser) << why;
  browser->call("Emulation.setDeviceMetricsOverride",
                {{"width", 390}, {"height", 700}, {"deviceScaleFactor", 1}, {"mobile", true}});
  browser->call(
      "Emulation.setEmulatedMedia",
      {{"features", nlohmann::json::array({{{"name", "prefers-color-scheme"}, {"value", "dark"}}})}});
  const std::string page = "https://" + host + "/";
  browser->navigate(page);
  ASSERT_TRUE(browser->wait_for("!document.getElementById('pair').hidden"));
  browser->evaluate("localStorage.setItem('tov-token', " + nlohmann::json(token).dump() + ")");
  browser->navigate(page);
  ASSERT_TRUE(browser->wait_for("document.querySelectorAll('#list .row').length === 24"));
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / "phone_page";
  browser->screenshot(out / "dark-list.png");
  // The stand-in's texts lack most unit patterns: those read as in English.
  EXPECT_EQ(browser->evaluate("document.getElementById('summary').textContent"), "2.0 KB/sec · 1.00 GB free");
  EXPECT_EQ(browser->evaluate("document.querySelector('#list .row .detail').textContent"), "1.0 MB");
  auto contrasts = browser->evaluate(k_contrasts);
  ASSERT_TRUE(contrasts.is_array()) << contrasts.dump();
  for (const auto& row : contrasts)
    EXPECT_GE(row[0].get<double>(), 4.5) << row[1] << " \"" << row[2].get<std::string>() << "\"";

  browser->evaluate("document.querySelector('#list .row .remove').click()");
  ASSERT_TRUE(browser->wait_for("document.getElementById('confirm').open"));
  browser->screenshot(out / "dark-remove-dialog.png");
  auto same_line = browser->evaluate(R"js((() => {
    const box = document.getElementById('confirm-file').getBoundingClientRect();
    const text = document.querySelector('#confirm label span').getBoundingClientRect();
    const middle = box.top + box.height / 2;
    return middle > text.top && middle < text.bottom;
  })())js");
  EXPECT_EQ(same_line, true);
  for (const auto& row : browser->evaluate(k_contrasts))
    EXPECT_GE(row[0].get<double>(), 4.5) << row[1] << " \"" << row[2].get<std::string>() << "\"";
  browser->evaluate("document.getElementById('confirm').close()");
  for (const auto& error : browser->errors())
    ADD_FAILURE() << error;

  // The application goes: the next poll finds no answer.
  stopping = true;
  app.join();
  receiver.reset();
  browser->evaluate("window.scrollTo(0, document.body.scrollHeight)");
  ASSERT_TRUE(browser->wait_for("!document.getElementById('offline').hidden"));
  browser->evaluate("window.scrollTo(0, document.body.scrollHeight)");
  auto shown = browser->evaluate(R"js((() => {
    const banner = document.getElementById('offline').getBoundingClientRect();
    const bar = document.querySelector('.bar').getBoundingClientRect();
    return window.scrollY > 0 && banner.top >= bar.bottom - 1 && banner.bottom <= window.innerHeight;
  })())js");
  browser->screenshot(out / "dark-no-answer.png");
  EXPECT_EQ(shown, true);
  for (const auto& row : browser->evaluate(k_contrasts))
    EXPECT_GE(row[0].get<double>(), 4.5) << row[1] << " \"" << row[2].get<std::string>() << "\"";
}

// Each queue is a chip with its name and the number of its downloads, marked
// while it runs, and a button that does the opposite of what it does now.
TEST_F(PageInBrowser, QueueChipsStartAndStopTheirQueue) {
  auto token = pair();
  {
    std::lock_guard lock(mutex);
    app_answer = R"({"downloads":[{"id":1,"file":"a.iso","status":"Paused","size":2048,"downloaded":1024,)"
                 R"("speed":0,"error":""}],"queues":[{"name":"Main","running":true,"ids":[1,2]},)"
                 R"({"name":"Night","running":false,"ids":[]}],"categories":[]})";
  }
  std::ifstream in(dir / "remote" / "cert.der", std::ios::binary);
  std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto browser = Browser::start(dir.path() / "profile", {spki_pin_flag(der)}, why);
  ASSERT_TRUE(browser) << why;
  browser->call("Emulation.setDeviceMetricsOverride",
                {{"width", 390}, {"height", 500}, {"deviceScaleFactor", 1}, {"mobile", true}});
  const std::string page = "https://" + host + "/";
  browser->navigate(page);
  ASSERT_TRUE(browser->wait_for("!document.getElementById('pair').hidden"));
  browser->evaluate("localStorage.setItem('tov-token', " + nlohmann::json(token).dump() + ")");
  browser->navigate(page);
  ASSERT_TRUE(browser->wait_for("document.querySelectorAll('#queues .chip').length === 2"));
  browser->screenshot(fs::path(TOV_BUILD_DIR) / "test-output" / "phone_page" / "queue-chips.png");
  auto chips = browser->evaluate(R"js([...document.querySelectorAll('#queues .chip')].map((chip) =>
      [chip.firstChild.textContent, chip.classList.contains('running'), chip.querySelector('button').textContent]))js");
  EXPECT_EQ(chips, nlohmann::json::parse(R"j([["Main (2)",true,"Stop"],["Night (0)",false,"Start"]])j"));
  browser->evaluate("document.querySelector('#queues .chip button').click()");
  auto asked = [&] {
    for (const auto& sent : envelopes())
      if (sent.action == "stop_queue")
        return sent.queue == "Main";
    return false;
  };
  EXPECT_TRUE(wait_until(asked));
  for (const auto& error : browser->errors())
    ADD_FAILURE() << error;
}

} // namespace
} // namespace tov::test
