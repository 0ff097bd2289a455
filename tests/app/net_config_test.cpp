// The settings turned into network choices, and the process-wide copies that
// any thread reads.

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/category_table.hpp"
#include "app/settings/net_config.hpp"
#include "engine/pac/pac_store.hpp"
#include "tools/cookies.hpp"
#include "tools/netsetup.hpp"

namespace tov::settings {
namespace {

// No script fetched: an auto-config choice is the system's.
const pac::ScriptStore no_scripts;

// In a process of its own (the copies are process-wide and other tests publish
// them): nothing has published a copy yet.
TEST(NetCopies, BeforeTheFirstPublicationTheSystemDecides) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto config = current_net_config();
        bool system = config.proxy == proxy::ProxyChoice(proxy::System{}) && config.dns == dns::DnsChoice{} &&
                      config.user_agent == "Tolvane/0.5.2";
        std::_Exit(system ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

Settings manual_proxy(std::string host, std::string port) {
  Settings s;
  s.proxy_mode = 3;
  s.proxy_host = std::move(host);
  s.proxy_port = std::move(port);
  s.proxy_http = true;
  return s;
}

TEST(ProxyConfig, Modes) {
  struct Case {
    const char* name;
    Settings settings;
    proxy::ProxyChoice expected;
  };
  Settings mode0_browser;
  mode0_browser.proxy_from_browser = true;
  Settings mode0;
  mode0.proxy_from_browser = false;
  Settings blank_host_browser = manual_proxy("  ", "8080");
  blank_host_browser.proxy_from_browser = true;
  Settings blank_host = manual_proxy("  ", "8080");
  blank_host.proxy_from_browser = false;
  Settings high;
  high.proxy_mode = 7;
  high.proxy_from_browser = false;
  Settings with_user = manual_proxy("p", "");
  with_user.proxy_user = "ann";
  Settings password_only = manual_proxy("p", "");
  password_only.proxy_pass = "secret";
  const Case cases[] = {
      {"bare host and port", manual_proxy(" proxy.lan ", " 3128 "),
       proxy::Manual{"http://proxy.lan:3128", std::nullopt, true, false}},
      {"host with a scheme, no port", manual_proxy("socks5://s.lan", ""),
       proxy::Manual{"socks5://s.lan", std::nullopt, true, false}},
      {"blank host, browser proxy on", blank_host_browser, proxy::System{}},
      {"blank host, browser proxy off", blank_host, proxy::Direct{}},
      {"mode 0, browser proxy on", mode0_browser, proxy::System{}},
      {"mode 0, browser proxy off", mode0, proxy::Direct{}},
      {"mode above 3", high, proxy::Direct{}},
      {"user with an empty password", with_user,
       proxy::Manual{"http://p", proxy::Credentials{"ann", ""}, true, false}},
      {"password without a user", password_only, proxy::Manual{"http://p", std::nullopt, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proxy_config(c.settings, no_scripts), c.expected);
  }
}

TEST(ProxyConfig, ScriptTurnsFromSystemToPacOnceFetched) {
  Settings s;
  s.proxy_mode = 2;
  s.proxy_script = "  http://127.0.0.1:1/never-fetched-before.pac ";
  pac::ScriptStore fetched;
  EXPECT_EQ(proxy_config(s, fetched), proxy::ProxyChoice(proxy::System{}));
  fetched.put("http://127.0.0.1:1/never-fetched-before.pac", "function FindProxyForURL(){}");
  auto choice = proxy_config(s, fetched);
  ASSERT_TRUE(std::holds_alternative<proxy::Pac>(choice));
  EXPECT_EQ(*std::get<proxy::Pac>(choice).script, "function FindProxyForURL(){}");
}

TEST(DnsConfig, BadValuesGiveTheSystem) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::string provider, servers, tls_name, doh_url, nextdns_id;
    bool system;
  };
  const Case cases[] = {
      {"mode 0", 0, "cloudflare", "", "", "", "", true},
      {"mode above 3", 9, "cloudflare", "", "", "", "", true},
      {"provider over TLS", 2, "cloudflare", "", "", "", "", false},
      {"nextdns over plain DNS", 1, "nextdns", "", "", "", "", true},
      {"bad configuration id", 3, "nextdns", "", "", "", "abcdeg", true},
      {"own TLS without a name", 2, "", "1.1.1.1", "", "", "", true},
      {"own TLS", 2, "", "1.1.1.1", "dns.example", "", "", false},
      {"own plain without servers", 1, "", "  ", "", "", "", true},
      {"own plain, a name among the servers", 1, "", "1.1.1.1 dns.example", "", "", "", true},
      {"own HTTPS over http", 3, "", "", "", "http://dns.example/q", "", true},
      {"own HTTPS without addresses", 3, "", "", "", "https://dns.example/q", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.dns_mode = c.mode;
    s.dns_provider = c.provider;
    s.dns_servers = c.servers;
    s.dns_tls_name = c.tls_name;
    s.dns_doh_url = c.doh_url;
    s.dns_nextdns_id = c.nextdns_id;
    s.dns_fallback = true;
    auto choice = dns_config(s);
    EXPECT_EQ(choice.is_system(), c.system);
    if (c.system) {
      EXPECT_EQ(choice, dns::DnsChoice{}); // empty label, fallback off
    } else {
      EXPECT_TRUE(choice.fallback);
    }
  }
}

TEST(BrowserProxyLoginNotice, OnlyABrowserProxyThatNeedsALogin) {
  EXPECT_EQ(
      browser_proxy_login_notice(true, true),
      "the browser's proxy (a VPN or proxy extension) asks for a login only that extension has: use the "
      "VPN's own app, or choose its network adapter in Options \u2192 Proxy / Socks");
  EXPECT_EQ(browser_proxy_login_notice(true, false), std::nullopt);
  EXPECT_EQ(browser_proxy_login_notice(false, true), std::nullopt);
  EXPECT_EQ(browser_proxy_login_notice(false, false), std::nullopt);
}

TEST(SocksProxyUrl, Table) {
  struct Case {
    std::uint8_t mode;
    std::string host, port, user, pass;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {3, "SOCKS5://s.lan", "1080", "", "", "socks5://s.lan:1080"},
      {3, " socks5h://s.lan ", "+9050", "", "", "socks5h://s.lan:9050"},
      {3, "socks5://s.lan", "99999", "", "", "socks5://s.lan"},
      {3, "socks5://s.lan", "12a", "", "", "socks5://s.lan"},
      {3, "socks5://s.lan", "", "a b", "p@ss", "socks5://a%20b:p%40ss@s.lan"},
      {3, "s.lan", "1080", "", "", std::nullopt},
      {3, "http://s.lan", "1080", "", "", std::nullopt},
      {3, "Socks4://s.lan", "1080", "", "", std::nullopt},
      {0, "socks5://s.lan", "1080", "", "", std::nullopt},
      {1, "socks5://s.lan", "1080", "", "", std::nullopt},
      {2, "socks5://s.lan", "1080", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.port);
    Settings s;
    s.proxy_mode = c.mode;
    s.proxy_host = c.host;
    s.proxy_port = c.port;
    s.proxy_user = c.user;
    s.proxy_pass = c.pass;
    EXPECT_EQ(socks_proxy_url(s), c.expected);
  }
}

TEST(NetCopies, PublishedOnlyWhenChanged) {
  Settings s = manual_proxy("p.lan", "3128");
  s.dns_mode = 1;
  s.dns_provider = "quad9";
  EXPECT_TRUE(publish_proxy(proxy_config(s, no_scripts)));
  EXPECT_FALSE(publish_proxy(proxy_config(s, no_scripts)));
  s.proxy_pass = "changed";
  s.proxy_user = "u";
  EXPECT_TRUE(publish_proxy(proxy_config(s, no_scripts)));
  EXPECT_TRUE(publish_dns(dns_config(s)));
  EXPECT_FALSE(publish_dns(dns_config(s)));

  net::AdapterBinding missing{net::AdapterBinding::Missing{"vpn0"}};
  EXPECT_TRUE(publish_adapter_binding(missing));
  EXPECT_FALSE(publish_adapter_binding(missing));
  auto config = current_net_config();
  EXPECT_EQ(config.proxy, proxy_config(s, no_scripts));
  EXPECT_EQ(config.dns, dns_config(s));
  EXPECT_EQ(config.adapter, missing);
  EXPECT_TRUE(publish_adapter_binding(net::AdapterBinding{}));
  // The copies are the process's: later tests of this program download
  // through them, so the defaults go back.
  publish_network(Settings{}, no_scripts);
}

// One writer changes every copy while readers build settings; each read must
// see whole values (run under ThreadSanitizer).
// The logic step's publication reaches the helper runs too: their DNS
// choice (which the relay resolves with) and the browser whose cookies
// yt-dlp reads, as the settings name it.
TEST(NetCopies, HelperRunsGetTheDnsChoiceAndTheCookieBrowser) {
  Settings s;
  s.dns_mode = 2;
  s.dns_provider = "cloudflare";
  s.video_cookies = " Chrome ";
  s.video_cookies_profile = " Default ";
  publish_network(s, no_scripts);
  EXPECT_EQ(tools::dns_choice(), dns_config(s));
  EXPECT_FALSE(tools::dns_choice().is_system());
  ASSERT_TRUE(tools::cookie_source());
  EXPECT_EQ(*tools::cookie_source(), (tools::CookieSource{"chrome", "Default"}));

  s.dns_mode = 0;
  s.video_cookies = "chrome-ish";
  publish_network(s, no_scripts);
  EXPECT_TRUE(tools::dns_choice().is_system());
  EXPECT_FALSE(tools::cookie_source()) << "a browser yt-dlp doesn't know reads no cookies";
}

TEST(NetCopies, ReadersSeeWholeValuesWhileTheWriterChangesThem) {
  auto bound = std::make_shared<net::BoundAdapter>();
  bound->label = bound->name = "tun0";
  bound->ipv4 = boost::asio::ip::make_address_v4("10.8.0.2");
  const net::AdapterBinding bindings[] = {net::AdapterBinding{},
                                          net::AdapterBinding{net::AdapterBinding::Connected{bound}}};
  // Start from a value of the ones written below: earlier tests left theirs.
  publish_proxy(proxy::Manual{"http://a:1", std::nullopt, true, true});
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!done.load()) {
        auto config = current_net_config();
        if (const auto* manual = std::get_if<proxy::Manual>(&config.proxy))
          if (manual->url != "http://a:1" && manual->url != "http://b:2")
            ++bad;
        if (const auto* connected = std::get_if<net::AdapterBinding::Connected>(&config.adapter.state))
          if (connected->adapter->name != "tun0")
            ++bad;
      }
    });
  for (int round = 0; round < 500; ++round) {
    publish_proxy(proxy::Manual{round % 2 ? "http://a:1" : "http://b:2", std::nullopt, true, true});
    dns::DnsChoice dns;
    dns.label = round % 2 ? "one" : "two";
    publish_dns(dns);
    publish_adapter_binding(bindings[round % 2]);
  }
  done = true;
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(bad.load(), 0);
  publish_adapter_binding(net::AdapterBinding{});
  publish_network(Settings{}, no_scripts); // as above: the defaults go back
}

TEST(PublishCategoryTables, BothTablesFollowTheSettings) {
  Settings s;
  model::CustomCategory custom;
  custom.id = 42;
  custom.name = "Scans";
  s.custom_categories = {custom};
  publish_category_tables(s);
  auto found = model::custom_category(42);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Scans");
  s.custom_categories.clear();
  publish_category_tables(s);
  EXPECT_FALSE(model::custom_category(42));
}

} // namespace
} // namespace tov::settings
