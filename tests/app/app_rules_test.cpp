// The rules the application applies to an address before the engine sees
// it: which site login, how many connections, which referrer, and what a
// request from another program may not ask for.
#include <gtest/gtest.h>

#include "app/core/app/engine_settings.hpp"
#include "app/core/app/site_login.hpp"
#include "app/core/requests/request_check.hpp"
#include "base/base64.hpp"
#include "engine/pac/pac_store.hpp"
#include "ipc/envelope.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

const pac::ScriptStore no_scripts; // no auto-config script was fetched

url::Url parse(std::string_view text) {
  return url::Url::parse(text).value();
}

TEST(SiteLogin, CoversByHostAndWholePathSegmentsInItsFamilyOfSchemes) {
  struct Case {
    const char* site;
    const char* address;
    bool covered;
  };
  const Case cases[] = {
      {"https://EXAMPLE.org/files/", "https://example.org/files/a.zip", true},
      {"https://EXAMPLE.org/files/", "https://example.org/files", false},
      {"https://example.org/files/", "https://example.org/filesx/a.zip", false},
      {"example.org/files", "https://example.org/files", true},
      {"example.org/files", "http://example.org/files/a", true},
      {"example.org/files", "ftp://example.org/files/a", true},
      {"example.org/files", "https://example.org/filesx", false},
      // A scheme written narrows the site to its family...
      {"http://example.org/files/", "https://example.org/files/a.zip", true},
      {"HTTPS://example.org", "https://example.org/a", true},
      {"ftp://example.org", "ftps://example.org/a", true},
      {"ftp://example.org", "http://example.org/a", false},
      {"ftp://example.org", "https://example.org/a", false},
      {"https://example.org", "ftps://example.org/a", false},
      // ...and a login meant for an encrypted address never goes out in the clear.
      {"https://example.org", "http://example.org/a", false},
      {"https://example.org", "ftp://example.org/a", false},
      {"ftps://example.org", "ftp://example.org/a", false},
      {"*.example.org", "https://example.org/a", true},
      {"*.example.org", "https://cdn.example.org/a", true},
      {"*.example.org", "https://badexample.org/a", false},
      {"example.org", "https://example.org.evil.net/a", false},
      // A download's own sign-in: its server (host, port, family) and user alone.
      {"ftp://alice@example.org:2121", "ftp://alice@example.org:2121/f", true},
      {"ftp://alice@example.org:2121", "ftp://alice@EXAMPLE.org:2121/d/f", true},
      {"ftp://alice@example.org:2121", "ftp://example.org:2121/f", false},       // anonymous
      {"ftp://alice@example.org:2121", "ftp://bob@example.org:2121/f", false},   // another user
      {"ftp://alice@example.org:2121", "ftp://alice@example.org:2122/f", false}, // another port
      {"ftp://alice@example.org:2121", "ftp://alice@example.org/f", false},
      {"ftp://alice@example.org:2121", "ftp://alice@other.org:2121/f", false},
      {"ftp://alice@example.org:2121", "http://alice@example.org:2121/f", false}, // another service
      {"ftp://alice@example.org:21", "ftpes://alice@example.org/f", true},
      {"ftp://alice@example.org:21", "ftps://alice@example.org:21/f", true},
      {"ftps://alice@example.org:990", "ftps://alice@example.org/f", true},
      {"ftps://alice@example.org:990", "ftp://alice@example.org:990/f", false},
      {"https://dave@example.org:443", "https://dave@example.org/f", true},
      {"https://dave@example.org:443", "http://dave@example.org:443/f", false},
      {"http://dave@example.org:80", "https://dave@example.org:80/f", true},
      {"http://d%40ve@example.org:80", "http://d%40ve@example.org/f", true},
      {"http://ann@example.org:80/pics", "http://ann@example.org/pics/1.jpg", true},
      {"http://ann@example.org:80/pics", "http://ann@example.org/picsx/1.jpg", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(site_covers(c.site, parse(c.address)), c.covered) << c.site << " / " << c.address;
}

TEST(SiteLogin, AnAddressThatNamesAUserTakesOnlyThatUsersLogin) {
  const std::vector<settings::SiteLogin> logins = {
      {"example.org", "typed", "t"},
      {"ftp://alice@example.org:21", "alice", "a"},
      {"ftp://bob@example.org:21", "bob", "b"},
      {"other.org", "carol", "c"},
  };
  struct Case {
    const char* address;
    std::optional<std::string> user;
  };
  const Case cases[] = {
      {"ftp://example.org/f", "typed"}, // anonymous: only a login the user made
      {"ftp://alice@example.org/f", "alice"},
      {"ftp://bob@example.org/f", "bob"},
      {"ftp://bob@example.org:2121/f", std::nullopt},
      {"ftp://erin@example.org/f", std::nullopt},
      {"https://carol@other.org/f", "carol"},
      {"https://dan@other.org/f", std::nullopt},
  };
  for (const Case& c : cases) {
    auto login = site_login_for(logins, parse(c.address));
    EXPECT_EQ(login ? std::optional(login->user) : std::nullopt, c.user) << c.address;
  }
}

TEST(EngineSettingsForAddress, LoginPreferenceAndHeaders) {
  settings::Settings s;
  s.site_logins = {{"https://example.org/private", "site", "pw"}};
  auto basic = [](std::string_view user_pass) { return "Basic " + base64::encode(user_pass); };
  auto header = [](const EngineRequest& r, std::string_view name) -> std::optional<std::string> {
    for (const auto& [n, v] : r.headers)
      if (n == name)
        return v;
    return std::nullopt;
  };

  auto site = engine_settings_for_address(s, {}, parse("https://example.org/private/a"), std::nullopt,
                                          nullptr, false, no_scripts);
  EXPECT_EQ(header(site, "Authorization"), basic("site:pw"));
  auto plain = engine_settings_for_address(s, {}, parse("http://example.org/private/a"), std::nullopt,
                                           nullptr, false, no_scripts);
  EXPECT_EQ(header(plain, "Authorization"), std::nullopt);
  auto given = engine_settings_for_address(s, {}, parse("https://example.org/private/a"), Login{"me", "x"},
                                           nullptr, false, no_scripts);
  EXPECT_EQ(header(given, "Authorization"), basic("me:x"));
  auto ftp = engine_settings_for_address(s, {}, parse("ftp://u%40x:p%3A@127.0.0.1/f"), std::nullopt, nullptr,
                                         false, no_scripts);
  EXPECT_EQ(header(ftp, "Authorization"), basic("u@x:p:"));
  // The address's own sign-in wins over a site login, and a byte that does
  // not read as UTF-8 is U+FFFD.
  auto own = engine_settings_for_address(s, {}, parse("https://me:%FFpw@example.org/private/a"), std::nullopt,
                                         nullptr, false, no_scripts);
  EXPECT_EQ(header(own, "Authorization"), basic("me:\xEF\xBF\xBDpw"));
  s.site_logins.push_back({"https://me@example.org:443", "me", "kept"});
  auto kept = engine_settings_for_address(s, {}, parse("https://me@example.org/private/a"), std::nullopt,
                                          nullptr, false, no_scripts);
  EXPECT_EQ(header(kept, "Authorization"), basic("me:kept"));

  ipc::Envelope request;
  request.referer = "https://example.org/page#frag";
  request.cookies = "a=1";
  request.post_type = "application/x-www-form-urlencoded";
  auto browser = engine_settings_for_address(s, {}, parse("https://example.org/f"), std::nullopt, &request,
                                             false, no_scripts);
  EXPECT_EQ(header(browser, "Referer"), "https://example.org/page");
  EXPECT_EQ(header(browser, "Cookie"), "a=1");
  EXPECT_EQ(header(browser, "Content-Type"), std::nullopt); // no body, no type
}

TEST(EngineSettingsForAddress, ConnectionsAreCapped) {
  struct Case {
    std::uint32_t wanted;
    bool many;
    std::uint32_t given;
  };
  const Case cases[] = {{0, false, 1}, {40, false, 32}, {40, true, 40}, {500, true, 128}, {8, false, 8}};
  for (const Case& c : cases) {
    settings::Settings s;
    s.max_connections = c.wanted;
    s.many_connections = c.many;
    EXPECT_EQ(connections_for(s, parse("https://example.org/")), c.given) << c.wanted;
  }
  settings::Settings s;
  s.conn_exceptions = {{"*.slow.net", 2}};
  EXPECT_EQ(connections_for(s, parse("https://a.slow.net/f")), 2u);
  EXPECT_EQ(connections_for(s, parse("https://fast.net/f")), 8u);
}

TEST(EngineSettingsForAddress, ReferrerFollowsStrictOriginWhenCrossOrigin) {
  struct Case {
    const char* referer;
    const char* target;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {"https://a.org/p?q#f", "http://a.org/f", std::nullopt},
      {"https://u:p@a.org/p?q#f", "https://a.org/f", "https://a.org/p?q"},
      {"https://a.org/p?q#f", "https://b.org/f", "https://a.org/"},
      {"http://a.org:8080/p", "https://b.org/f", "http://a.org:8080/"},
      {"file:///etc/passwd", "https://a.org/f", std::nullopt},
      {"not an address", "https://a.org/f", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(referrer_for(c.referer, parse(c.target)), c.sent) << c.referer << " -> " << c.target;
}

TEST(RequestCheck, OtherProgramsMayNotSteerFilesOrTheProxy) {
  const std::vector<std::filesystem::path> guarded{"/home/u/.config", "/home/u/.local"};
  struct Case {
    const char* name;
    void (*fill)(ipc::Envelope&);
    Caller caller;
    bool proxy_from_browser;
    bool allowed;
  };
  const Case cases[] = {
      {"plain", [](ipc::Envelope&) {}, Caller::channel, true, true},
      {"folder", [](ipc::Envelope& e) { e.dir = "/home/u/Downloads"; }, Caller::channel, true, true},
      {"hidden name", [](ipc::Envelope& e) { e.name = ".bashrc"; }, Caller::channel, true, false},
      {"name with folder", [](ipc::Envelope& e) { e.name = "a/b"; }, Caller::channel, true, false},
      {"hidden folder", [](ipc::Envelope& e) { e.dir = "/home/u/.ssh"; }, Caller::channel, true, false},
      {"climbing folder", [](ipc::Envelope& e) { e.dir = "/home/u/Downloads/../.ssh"; }, Caller::channel,
       true, false},
      {"autostart", [](ipc::Envelope& e) { e.dir = "/home/u/.config/autostart"; }, Caller::channel, true,
       false},
      {"browser proxy", [](ipc::Envelope& e) { e.proxy = "http://127.0.0.1:1"; }, Caller::channel, true,
       true},
      {"proxy not wanted", [](ipc::Envelope& e) { e.proxy = "http://127.0.0.1:1"; }, Caller::channel, false,
       false},
      {"device proxy", [](ipc::Envelope& e) { e.proxy_pac = "function f(){}"; }, Caller::device, true, false},
      {"device proxy login", [](ipc::Envelope& e) { e.proxy_login = true; }, Caller::device, true, false},
      {"device post", [](ipc::Envelope& e) { e.post = "a=1"; }, Caller::device, true, false},
      {"browser post", [](ipc::Envelope& e) { e.post = "a=1"; }, Caller::channel, true, true},
  };
  for (const Case& c : cases) {
    ipc::Envelope request;
    request.url = "https://example.org/f";
    c.fill(request);
    settings::Settings s;
    s.proxy_from_browser = c.proxy_from_browser;
    EXPECT_EQ(check_request(request, s, c.caller, guarded).has_value(), c.allowed) << c.name;
  }
}

// Every door's add ends here: the refusal is the sentence its caller hears.
TEST(RequestCheck, EveryAddIsCheckedForWhatItWouldWriteAndWhere) {
  tov::test::TempDir home;
  std::filesystem::create_directories(home / ".config" / "autostart");
  std::filesystem::create_directories(home / "Downloads");
  std::filesystem::create_directories(home / ".ssh");
  std::filesystem::create_directory_symlink(home / ".config", home / "linked");
  std::filesystem::create_directory_symlink(home / ".ssh", home / "secrets");
  const std::vector<std::filesystem::path> guarded{home / ".config", home / ".local"};
  const std::string downloads = (home / "Downloads").string();
  struct Case {
    const char* what;
    std::string url;
    std::optional<std::string> dir, name;
    const char* refusal; // none when the add passes
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"plain", "https://example.org/f.txt", downloads, std::nullopt, nullptr},
      {"no folder", "https://example.org/f.txt", std::nullopt, std::nullopt, nullptr},
      {"folder not made yet", "https://example.org/f.txt", downloads + "/new/deeper", std::nullopt, nullptr},
      {"NUL in folder", "https://example.org/f.txt", downloads + "\0y"s, std::nullopt,
       "the folder holds a control character (a NUL, a line break or another)"},
      {"NUL in name", "https://example.org/f.txt", std::nullopt, "plain\0.txt"s,
       "the file name holds a control character (a NUL, a line break or another)"},
      {"empty folder", "https://example.org/f.txt", "", std::nullopt,
       "the folder must be a full path, one that begins with \"/\""},
      {"relative folder", "https://example.org/f.txt", "rel_dir", std::nullopt,
       "the folder must be a full path, one that begins with \"/\""},
      {"home shorthand", "https://example.org/f.txt", "~", std::nullopt,
       "the folder must be a full path, one that begins with \"/\""},
      {"hidden name from the address", "https://example.org/.bashrc", home.path().string(), std::nullopt,
       "the address names a file that begins with \".\" (a hidden file)"},
      {"hidden name from an escaped address", "https://example.org/x/%2Eprofile", std::nullopt, std::nullopt,
       "the address names a file that begins with \".\" (a hidden file)"},
      {"hidden address, visible name given", "https://example.org/.bashrc", downloads, "bashrc.txt", nullptr},
      {"name hidden after trimming", "https://example.org/f.txt", downloads, " .profile",
       "a file name may not begin with \".\" or name a folder"},
      {"link to the configuration folder", "https://example.org/f.txt",
       (home / "linked" / "autostart").string(), std::nullopt,
       "downloads may not go into the configuration folders"},
      {"link to a hidden folder", "https://example.org/f.txt", (home / "secrets").string(), std::nullopt,
       "a folder may not begin with \".\""},
      {"address past the bound", "https://example.org/" + std::string(9000, 'a'), std::nullopt, std::nullopt,
       "the address is longer than 8192 bytes"},
  };
  for (const Case& c : cases) {
    ipc::Envelope request;
    request.url = c.url;
    request.dir = c.dir;
    request.name = c.name;
    auto checked = check_request(request, settings::Settings{}, Caller::channel, guarded);
    if (c.refusal) {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), c.refusal) << c.what;
    } else {
      EXPECT_TRUE(checked) << c.what << ": " << checked.error();
    }
  }
}

} // namespace
} // namespace tov::app
