// What the host leaves to the browser, and why: each capture rule's refusal
// with its code and the line in the host's log, through the real program.
#include <fstream>

#include <gtest/gtest.h>

#include "host_process.hpp"

namespace {

using tov::nmhost::test::HostProcess;
using tov::nmhost::test::k_chrome_origin;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* k_chrome_agent = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36";

class HostRefusals : public testing::Test {
protected:
  void SetUp() override { fs::create_directories(data()); }
  fs::path data() const { return dir_ / "data"; }
  void write_list(const std::string& text) { std::ofstream(data() / "downloads.json") << text; }
  std::string last_log_line() const {
    std::string log = tov::test::read_file(data() / "logs/tov.log");
    if (log.empty())
      return "";
    log.pop_back();
    return log.substr(log.rfind('\n') + 1);
  }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"TOV_DATA_DIR", data().string()}, {"HOME", dir_.path().string()}};
  }
  tov::test::TempDir dir_;
};

TEST_F(HostRefusals, EveryCaptureRuleLeavesTheDownloadWithItsReason) {
  struct Case {
    const char* name;
    std::string list;
    json message;
    const char* display;
    const char* code;
    const char* text;
  };
  json base = {{"url", "http://h.example/f.zip"}, {"userAgent", k_chrome_agent}};
  auto with = [&](json extra) {
    json message = base;
    for (auto& [key, value] : extra.items())
      message[key] = value;
    return message;
  };
  const Case cases[] = {
      {"integration off", R"({"settings":{"advanced_integration":false}})", base, "IntegrationOff",
       "integration-off", "Options > General > Use advanced browser integration is off"},
      {"browser unticked", R"({"settings":{"browsers":[["Opera",true],["Google Chrome",false]]}})", base,
       "Browser", "browser",
       "the browser is unticked in Options > General > Capture downloads from the following browsers"},
      {"type", R"({"settings":{}})", with({{"url", "http://h.example/notes.txt"}}), "FileType", "file-type",
       "its type isn't in Options > File types"},
      {"site", R"({"settings":{"excluded_sites":"*.example"}})", base, "Site", "site",
       "its site is in Options > File types > Don't start downloading automatically from the following "
       "sites"},
      {"address", R"({"settings":{"excluded_addresses":["h.example/*.zip"]}})", base, "Address", "address",
       "its address is in Options > File types > Edit list (addresses left to the browser)"},
      {"small", R"({"settings":{"capture_min_kb":100}})", with({{"size", 102'399}}), "Small", "small",
       "it is smaller than Options > File types > Don't take files smaller than"},
      {"redirected to an excluded site", R"({"settings":{"excluded_sites":"cdn.example"}})",
       with({{"finalUrl", "https://CDN.example/f.zip"}}), "Site", "site",
       "its site is in Options > File types > Don't start downloading automatically from the following "
       "sites"},
      // The list is there but unreadable: the user's choices are unknown, so
      // nothing is taken on defaults they may have turned off.
      {"unreadable list", R"({"settings":{"advanced_integration":false)", base, "ListUnreadable",
       "list-unreadable", "the download list could not be read, so Options could not be checked"},
  };
  HostProcess host({k_chrome_origin}, env());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(c.list);
    auto reply = host.ask(c.message);
    EXPECT_EQ(reply, json({{"ok", false},
                           {"error", std::string("left to the browser by Options (") + c.display + ")"},
                           {"why", "options"},
                           {"declined", c.code}}));
    std::string name = c.message["url"].get<std::string>();
    name = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(last_log_line().substr(27),
              std::string("  INFO nmhost tov_nmhost: browser integration: Google Chrome keeps ") + name +
                  " from h.example: " + c.text);
  }
  EXPECT_EQ(host.finish(), 0) << host.err();
}

TEST_F(HostRefusals, RequestsThatNeverReachTheProgram) {
  write_list(R"({"settings":{"video_panel_sites":"v.example"}})");
  struct Case {
    json message;
    json reply;
  };
  const Case cases[] = {
      {{{"url", "magnet:?xt=urn:btih:0"}},
       {{"ok", false}, {"error", "not an http(s) or ftp(s) URL"}, {"why", "refused"}}},
      {json::object(), {{"ok", false}, {"error", "not an http(s) or ftp(s) URL"}, {"why", "refused"}}},
      {{{"links", {"javascript:x()", "data:,a"}}},
       {{"ok", false}, {"error", "no link TOV downloads"}, {"why", "refused"}}},
      {{{"video", true}, {"url", "HTTPS://v.example/"}},
       {{"ok", false}, {"error", "not an http(s) page"}, {"why", "refused"}}},
      {{{"video", true}, {"url", "https://v.example/watch"}},
       {{"ok", false}, {"error", "the video button is off here"}, {"why", "options"}}},
      {{{"panel", true}, {"url", "https://v.example/watch"}}, {{"ok", false}}},
      {{{"panel", true}, {"url", "https://w.example/watch"}}, {{"ok", true}}},
      {{{"declined", {{"why", "site-access"}}}, {"userAgent", k_chrome_agent}}, {{"ok", true}}},
      // What the program would refuse in any add is refused here already.
      {{{"url", "http://h.example/" + std::string(9000, 'a') + ".zip"}, {"userAgent", k_chrome_agent}},
       {{"ok", false}, {"error", "the address is longer than 8192 bytes"}, {"why", "refused"}}},
      {{{"video", true}, {"url", "https://w.example/" + std::string(9000, 'a')}},
       {{"ok", false}, {"error", "the address is longer than 8192 bytes"}, {"why", "refused"}}},
      {{{"url", "http://h.example/f.zip"},
        {"filename", std::string("f\0.zip", 6)},
        {"userAgent", k_chrome_agent}},
       {{"ok", false},
        {"error", "the file name holds a control character (a NUL, a line break or another)"},
        {"why", "refused"}}},
  };
  HostProcess host({k_chrome_origin}, env());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    EXPECT_EQ(host.ask(c.message), c.reply);
  }
  EXPECT_EQ(
      last_log_line().substr(27),
      "  INFO nmhost tov_nmhost: browser integration: Google Chrome keeps a download: the browser doesn't "
      "let the extension read this site (its site access is limited)");
  EXPECT_EQ(host.finish(), 0) << host.err();
}

} // namespace
