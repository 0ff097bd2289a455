// The capture rules' matching, the channel request made from a download, and
// the host log's line and cap.
#include <fstream>

#include <gtest/gtest.h>

#include "nmhost/capture.hpp"
#include "nmhost/host_log.hpp"
#include "nmhost/request.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tov::nmhost;

TEST(CaptureMatching, HostsSitesAndAddresses) {
  EXPECT_EQ(host_of("HTTPS://user:pw@Files.Example.ORG:8443/a/b?x#y"), "files.example.org");
  EXPECT_EQ(host_of("http://[2001:DB8::1]:80/"), "2001:db8::1");
  EXPECT_EQ(host_of("example.org/path"), "example.org");

  struct Match {
    const char* subject;
    const char* pattern;
    bool site; // site_matches, else address_matches
    bool matches;
  };
  const Match cases[] = {
      {"example.org", "*.example.org", true, true},
      {"a.b.example.org", "*.example.org", true, true},
      {"badexample.org", "*.example.org", true, false},
      {"example.org", " HTTPS://Example.org/some/path ", true, true},
      {"example.org", "example.org:80", true, false},
      {"https://example.org/dl/a.zip", "example.org/dl/*", false, true},
      {"ftp://example.org/dl/a.zip", "example.org/dl/*", false, true},
      {"https://example.org/dl/a.zip", "http://example.org/*", false, false},
      {"https://example.org/a", "*", false, true},
      {"https://example.org/a", "   ", false, false},
      {"https://example.org/abcabc", "example.org/*bc*c", false, true},
      {"https://example.org/abc", "example.org/a*bc*c", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + " ~ " + c.pattern);
    EXPECT_EQ(c.site ? site_matches(c.subject, c.pattern) : address_matches(c.subject, c.pattern), c.matches);
  }
}

TEST(CaptureMatching, TheBrowsersName) {
  struct Case {
    std::optional<std::string> agent;
    std::vector<std::string> brands;
    const char* name;
  };
  const Case cases[] = {
      {std::nullopt, {"Chromium", "Brave"}, "Brave Browser"},
      {"Mozilla/5.0 Chrome/120 Edg/120", {}, "Microsoft Edge"},
      {"Mozilla/5.0 Chrome/120 OPR/100", {}, "Opera"},
      {"Mozilla/5.0 Gecko/20100101 Firefox/128.0", {}, "Mozilla Firefox"},
      {"Mozilla/5.0 Chrome/120 Safari/537", {"Chromium"}, "Google Chrome"},
      {std::nullopt, {}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(browser_name(c.agent, c.brands), c.name);
}

TEST(CaptureMatching, TheOrderOfTheChecksAndTheSizeLimit) {
  CaptureRules rules = CaptureRules::defaults();
  rules.capture_min_kb = 100;
  rules.excluded_sites = "late.example";
  Message message;
  message.url = "https://h.example/a.zip";
  message.size = 102'399;
  EXPECT_EQ(rules.check_download(message), CaptureReason::Small);
  message.size = 102'400;
  EXPECT_EQ(rules.check_download(message), std::nullopt);
  message.size = 0;
  rules.capture_min_kb = std::uint64_t(1) << 60; // saturates instead of wrapping
  EXPECT_EQ(rules.check_download(message), std::nullopt);
  message.size = 1;
  EXPECT_EQ(rules.check_download(message), CaptureReason::Small);
  message.url = "https://late.example/a.zip";
  EXPECT_EQ(rules.check_download(message), CaptureReason::Site) << "the site comes before the size";
  message.explicit_ = true;
  rules.advanced_integration = false;
  EXPECT_EQ(rules.check_download(message), std::nullopt) << "the user's own choice passes every rule";
}

TEST(CaptureRulesFile, StoredValuesAndEarlierDefaults) {
  auto rules =
      read_rules(R"({"v":2,"items":[],"settings":{"auto_types":"zip  ace 7z 3gp aac","video_panel":false,)"
                 R"("browsers":[["Opera",true],["Opera",false]]}})");
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(rules->auto_types, "zip  ace 7z 3gp aac");
  EXPECT_FALSE(rules->video_panel);
  EXPECT_EQ(rules->browser_gate("Opera"), CaptureReason::Browser);
  EXPECT_EQ(rules->browser_gate("Floorp"), std::nullopt);
  EXPECT_EQ(rules->excluded_sites, CaptureRules::defaults().excluded_sites);

  // An earlier default list, in another order and case, is today's default.
  auto earlier = read_rules(
      R"({"settings":{"auto_types":"zip z wmv wma wav torrent tiff tif tar sitx sit sea rmvb rm rar ra r1* r0* qt ppt )"
      R"(pps plj pdf ogv ogg msu msi mpg mpeg mpe mpa mp4 mp3 mov mkv m4v m4a lzh iso img gzip gz exe bz2 bin avi )"
      R"(asf arj apk aif ace aac 7z 3gp"}})");
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->auto_types, CaptureRules::defaults().auto_types);

  for (const char* bad : {R"({"settings":{"capture_min_kb":-1}})", R"({"settings":{"capture_min_kb":1.5}})",
                          R"({"settings":{"browsers":[["Opera"]]}})", R"({"settings":{},"settings":{}})",
                          R"({"settings":{}} x)", R"({"items":[1,}, "settings":{}})"})
    EXPECT_FALSE(read_rules(bad)) << bad;
}

TEST(ChannelRequest, ProxyAddresses) {
  struct Case {
    std::string given;
    std::optional<std::string> normalized;
  };
  const Case cases[] = {
      {" http://proxy.example:8080 ", "http://proxy.example:8080"},
      {"socks5h://[::1]:+01080", "socks5h://[::1]:1080"},
      {"HTTP://proxy.example:8080", std::nullopt},
      {"socks://proxy.example:1080", std::nullopt},
      {"http://proxy.example", std::nullopt},
      {"http://proxy.example:0", std::nullopt},
      {"http://proxy.example:65536", std::nullopt},
      {"http://proxy.example:80/", std::nullopt},
      {"http://user@proxy.example:80", std::nullopt},
      {"http://my_proxy:80", std::nullopt},
      {"http://" + std::string(253, 'a') + ":80", "http://" + std::string(253, 'a') + ":80"},
      {"http://" + std::string(254, 'a') + ":80", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_proxy(c.given), c.normalized) << c.given;
}

TEST(ChannelRequest, KeepsWhatSaysSomethingAndPassesTheScriptOnUnrun) {
  Message message;
  message.url = "https://h.example/a.zip";
  message.final_url = "https://h.example/a.zip";
  message.filename = "C:\\Users\\u\\a (1).zip";
  message.size = 0;
  message.referrer = "";
  message.cookies = "k=v";
  message.user_agent = "";
  message.post_type = "text/plain";
  message.proxy = "http://bad proxy:1";
  std::string script = "function FindProxyForURL(u, h) { return 'DIRECT'; }";
  message.proxy_pac = script + std::string(k_max_proxy_script - script.size(), ' ');
  auto request = to_channel_request(message);
  EXPECT_EQ(request.url, message.url);
  EXPECT_EQ(request.name, "a (1).zip");
  EXPECT_EQ(request.size, std::nullopt);
  EXPECT_EQ(request.final_url, std::nullopt);
  EXPECT_EQ(request.referer, std::nullopt);
  EXPECT_EQ(request.cookies, "k=v");
  EXPECT_EQ(request.user_agent, "");
  EXPECT_EQ(request.post_type, std::nullopt) << "a type without a body says nothing";
  EXPECT_EQ(request.proxy, std::nullopt);
  EXPECT_EQ(request.proxy_pac, message.proxy_pac);

  message.proxy_pac->push_back(' ');
  message.filename = "folder/";
  EXPECT_EQ(to_channel_request(message).proxy_pac, std::nullopt);
  EXPECT_EQ(to_channel_request(message).name, std::nullopt);
  message.proxy_pac = "function findproxyforurl() {}";
  EXPECT_EQ(to_channel_request(message).proxy_pac, std::nullopt);
}

TEST(HostLog, TheLineAndItsTimeCutNotRounded) {
  using namespace std::chrono;
  sys_days day = year(2025) / January / 31;
  auto when = system_clock::time_point(day) + hours(9) + minutes(5) + seconds(7) +
              duration_cast<system_clock::duration>(nanoseconds(123'456'700));
  EXPECT_EQ(host_log_line(when, "x"), "2025-01-31T09:05:07.123456Z  INFO nmhost tov_nmhost: x\n");
  EXPECT_EQ(decline_line("", "", "", "why", false), "browser integration: a browser keeps a download: why");
  EXPECT_EQ(decline_line("Opera", "h.example", "a\nb.zip", "why", false),
            "browser integration: Opera keeps a b.zip from h.example: why");
  EXPECT_EQ(decline_line("Opera", "h.example", "a.zip", "why", true),
            "browser integration: Opera keeps a download from a private window: why");
}

// A browser that declines downloads all day must not fill the disk: the log
// rotates at the program's own log cap.
TEST(HostLog, IsCappedAndRotated) {
  tov::test::TempDir data;
  {
    const tov::test::EnvGuard data_dir("TOV_DATA_DIR", data.path().string());
    std::filesystem::create_directories(data / "logs");
    std::ofstream(data / "logs/tov.log") << std::string(2'097'100, 'x') << '\n';
    log_line("the next line");
  }
  EXPECT_TRUE(std::filesystem::exists(data / "logs/tov.1.log"));
  std::string current = tov::test::read_file(data / "logs/tov.log");
  EXPECT_TRUE(current.ends_with("tov_nmhost: the next line\n")) << current.size();
  EXPECT_LT(current.size(), 200u);
}

} // namespace
