// The rules of the options window's network pages and their windows, each
// as a table: the DNS settings window's state, check and result line; the
// pairing window's view and its QR code's placement; the remote page's port,
// listen choices and status; the proxy page's "Get System" and adapters.

#include <gtest/gtest.h>

#include "app/options/dns_window.hpp"
#include "app/options/model.hpp"
#include "app/options/pair_window.hpp"
#include "app/options/proxy_model.hpp"
#include "app/options/qr_image.hpp"
#include "app/options/remote_model.hpp"

namespace tov::options {
namespace {

using namespace std::chrono_literals;

net::Adapter adapter(std::string name, std::vector<const char*> v4, std::vector<const char*> v6 = {}) {
  net::Adapter out;
  out.name = std::move(name);
  for (const char* a : v4)
    out.ipv4.push_back(boost::asio::ip::make_address_v4(a));
  for (const char* a : v6)
    out.ipv6.push_back(boost::asio::ip::make_address_v6(a));
  return out;
}

TEST(DnsWindowRules, OpensFromTheSettingsAndWritesThemBack) {
  settings::Settings working;
  working.dns_mode = 0;
  working.dns_provider = "custom";
  working.dns_servers = "1.1.1.1";
  working.dns_fallback = true;
  DnsWindowState state = dns_window_state(working);
  EXPECT_EQ(state.protocol, 3); // the system's DNS opens as DNS over HTTPS
  EXPECT_TRUE(state.fallback);
  working.dns_mode = 2;
  EXPECT_EQ(dns_window_state(working).protocol, 2);

  state.servers = "  9.9.9.9  ";
  state.tls_name = " dns.quad9.net\t";
  state.doh_url = " https://dns.example/q ";
  state.nextdns_id = " A1B2C3 ";
  state.protocol = 2;
  state.fallback = false;
  apply_dns_window(state, working);
  EXPECT_EQ(working.dns_mode, 2);
  EXPECT_EQ(working.dns_servers, "9.9.9.9");
  EXPECT_EQ(working.dns_tls_name, "dns.quad9.net");
  EXPECT_EQ(working.dns_doh_url, "https://dns.example/q");
  EXPECT_EQ(working.dns_nextdns_id, "a1b2c3");
  EXPECT_FALSE(working.dns_fallback);
}

TEST(DnsWindowRules, ProtocolsAndServerLines) {
  struct Case {
    const char* provider;
    std::uint8_t from;
    std::uint8_t picked;
    std::uint8_t after;
    const char* server_line; // for a built-in provider, after the pick
  };
  const Case cases[] = {
      {"nextdns", 3, 1, 3, "https://dns.nextdns.io"}, // plain DNS refused for NextDNS
      {"nextdns", 3, 2, 2, "dns.nextdns.io"},
      {"cloudflare", 3, 1, 1, "1.1.1.1, 1.0.0.1, 2606:4700:4700::1111, 2606:4700:4700::1001"},
      {"google", 1, 2, 2, "dns.google"},
      {"quad9", 2, 3, 3, "https://dns.quad9.net/dns-query"},
      {"custom", 3, 1, 1, nullptr},
      {"custom", 1, 0, 1, nullptr}, // not a protocol
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.picked));
    DnsWindowState state;
    state.provider = c.provider;
    state.protocol = c.from;
    pick_protocol(state, c.picked);
    EXPECT_EQ(state.protocol, c.after);
    const auto provider = dns::provider_by_id(c.provider);
    ASSERT_EQ(provider.has_value(), c.server_line != nullptr);
    if (provider) {
      EXPECT_EQ(provider_server_text(*provider, c.after), c.server_line);
    }
  }
}

TEST(DnsWindowRules, ResultLineFollowsTheCheckAndTheTest) {
  DnsWindowState state;
  state.provider = "custom";
  state.protocol = 2;
  state.servers = "127.0.0.1";
  EXPECT_EQ(result_line(state), (DnsResultLine{"Type the name the server's certificate shows.", true}));
  int started = 0;
  std::optional<app::ResultSlot<app::DnsTestAnswer>> worker;
  auto start = [&](dns::DnsChoice, app::ResultSlot<app::DnsTestAnswer> slot) {
    ++started;
    worker = slot;
    return true;
  };
  press_test(state, start); // refused while the check fails
  EXPECT_EQ(started, 0);

  state.tls_name = "dns.example";
  EXPECT_EQ(result_line(state), std::nullopt); // nothing before the first test
  press_test(state, start);
  ASSERT_EQ(started, 1);
  EXPECT_EQ(result_line(state), (DnsResultLine{"Asking...", false}));
  press_test(state, start); // one test at a time
  EXPECT_EQ(started, 1);
  worker->store({"Answered in 3 ms: 127.0.0.9", true});
  EXPECT_EQ(result_line(state), (DnsResultLine{"Answered in 3 ms: 127.0.0.9", false}));
  EXPECT_FALSE(test_running(state));

  press_test(state, start); // a failed lookup is shown as an error
  worker->store({"no answer", false});
  EXPECT_EQ(result_line(state), (DnsResultLine{"no answer", true}));
  state.servers.clear(); // the check's message wins over an old answer
  EXPECT_EQ(result_line(state), (DnsResultLine{"Type at least one server address.", true}));

  state.servers = "127.0.0.1";
  press_test(state, [](dns::DnsChoice, app::ResultSlot<app::DnsTestAnswer>) { return false; });
  EXPECT_EQ(result_line(state), (DnsResultLine{"The test could not be started.", true}));
}

remote::PairingProgress progress(std::optional<std::string> code, std::chrono::seconds left,
                                 std::optional<std::string> paired = std::nullopt) {
  remote::PairingProgress out;
  out.code = std::move(code);
  out.left = left;
  out.paired_name = std::move(paired);
  return out;
}

TEST(PairWindowRules, WhatEachStateShows) {
  using Kind = PairWindowView::Kind;
  const std::vector<std::string> urls{"https://127.0.0.1:8463/", "https://[::1]:8463/"};
  struct Case {
    const char* name;
    std::vector<std::string> urls;
    remote::PairingProgress progress;
    PairWindowView view;
  };
  const Case cases[] = {
      {"unreachable", {}, progress("12345678", 600s), {}},
      {"waiting",
       urls,
       progress("12345678", 599s),
       {Kind::waiting, urls[0], "https://127.0.0.1:8463/#pair=12345678", "1234 5678", "9:59", ""}},
      {"last seconds",
       urls,
       progress("00000042", 7s),
       {Kind::waiting, urls[0], "https://127.0.0.1:8463/#pair=00000042", "0000 0042", "0:07", ""}},
      {"no code", urls, progress(std::nullopt, 0s), {Kind::expired, urls[0], urls[0], "", "", ""}},
      {"code past its time", urls, progress("12345678", 0s), {Kind::expired, urls[0], urls[0], "", "", ""}},
      {"paired", urls, progress(std::nullopt, 0s, "Pixel"), {Kind::paired, urls[0], "", "", "", "Pixel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pair_window_view(c.urls, c.progress), c.view);
  }
  EXPECT_EQ(minutes_seconds(600s), "10:00");
  EXPECT_EQ(minutes_seconds(-3s), "0:00");
}

TEST(PairWindowRules, QrCodeFitsItsBoxWithAQuietZone) {
  const auto modules = qr_modules("https://127.0.0.1:8463/#pair=12345678");
  ASSERT_TRUE(modules) << modules.error();
  EXPECT_EQ(modules->size, 29); // version 3 at level M
  struct Case {
    int size;
    QrPlacement place;
  };
  const Case cases[] = {
      {29, {5, 175, 3, 3}},    // floor(180 / 35) = 5
      {21, {6, 162, 9, 9}},    // floor(180 / 27) = 6
      {177, {1, 183, -2, -2}}, // never below one point a module
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(qr_placement(c.size, 180), c.place);
  }
}

TEST(RemotePageRules, PortTextAndListenChoices) {
  struct Port {
    const char* text;
    std::uint16_t value;
  };
  const Port ports[] = {{"8463", 8463},  {" +9000 ", 9000}, {"1024", 1024}, {"65535", 65535}, {"80", 7000},
                        {"65536", 7000}, {"", 7000},        {"+", 7000},    {"-2000", 7000},  {"12a", 7000}};
  for (const auto& p : ports)
    EXPECT_EQ(remote_port_value(p.text, 7000), p.value) << p.text;

  settings::Settings working;
  working.remote_on = true;
  working.remote_listen = "127.0.0.1";
  const auto config = edited_remote_config(working, "80", 8463);
  EXPECT_EQ(config.port, 8463);
  EXPECT_EQ(config.listen, "127.0.0.1");
  EXPECT_TRUE(config.on);

  const net::Adapter adapters[] = {adapter("eth0", {"192.168.1.5"}, {"fd00::5"}), adapter("wlan0", {})};
  const auto choices = listen_choices(adapters, " 10.0.0.9 ");
  const std::vector<ListenChoice> expected{{"Every local network address", ""},
                                           {"This computer only (127.0.0.1)", "127.0.0.1"},
                                           {"eth0 \u2014 192.168.1.5", "192.168.1.5"},
                                           {"eth0 \u2014 fd00::5", "fd00::5"},
                                           {"10.0.0.9 (not connected)", "10.0.0.9"}};
  EXPECT_EQ(choices, expected);
  EXPECT_EQ(listen_choice_index(choices, "10.0.0.9"), 4u);
  EXPECT_EQ(listen_choices(adapters, "").size(), 4u);
  EXPECT_EQ(listen_choice_index(listen_choices(adapters, "fd00::5"), " fd00::5"), 3u);
}

// OK turns the page's text into the setting by the same rule: a port the
// server cannot take as a user (below 1024) keeps the one at opening.
TEST(RemotePageRules, OkKeepsThePortAtOpeningForATextThatIsNoPort) {
  settings::Settings at_opening;
  at_opening.remote_port = 8463;
  for (auto [text, port] : {std::pair{"80", 8463}, std::pair{"0", 8463}, std::pair{"x", 8463},
                            std::pair{"9000", 9000}}) {
    OptionsState state = new_state(at_opening, "/downloads", {});
    state.remote_port_text = text;
    EXPECT_EQ(edited_settings(state).remote_port, port) << text;
  }
}

TEST(RemotePageRules, StatusLine) {
  using Kind = remote::RemoteStatus::Kind;
  remote::RemoteStatus taken = remote::RemoteStatus::of(Kind::port_in_use);
  taken.port = 8463;
  remote::RemoteStatus failed = remote::RemoteStatus::of(Kind::failed);
  failed.error = "no certificate";
  const remote::RemoteStatus listening = remote::RemoteStatus::of(Kind::listening);
  const remote::RemoteStatus waiting = remote::RemoteStatus::of(Kind::no_address);
  struct Case {
    bool changes_wait;
    const remote::RemoteStatus* status;
    RemoteStatusLine line;
  };
  const Case cases[] = {
      {true, &listening, {"The changes apply when you click OK.", false}},
      {false, &listening, {"On. On the phone, open this address:", false}},
      {false, &waiting, {"No local network now: it starts when the computer joins one.", true}},
      {false, &taken, {"Port 8463 is used by another program: choose another.", true}},
      {false, &failed, {"It could not start: no certificate", true}},
      {false, nullptr, {"Off: nothing on the network can reach TOV.", false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(remote_status_line(c.changes_wait, c.status), c.line) << c.line.text;
}

TEST(ProxyPageRules, GetSystemTakesTheDesktopProxy) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    std::optional<HostAndPort> taken;
  };
  const Case cases[] = {
      {"host and port", {{"http_proxy", "proxy.lan:8080"}}, HostAndPort{"proxy.lan", "8080"}},
      {"scheme, sign-in and path dropped",
       {{"HTTP_PROXY", "http://me:secret@10.0.0.1:3128/"}},
       HostAndPort{"10.0.0.1", "3128"}},
      {"IPv6 in brackets", {{"https_proxy", "[fd00::1]:3128"}}, HostAndPort{"[fd00::1]", "3128"}},
      {"http before https and all",
       {{"all_proxy", "a:1"}, {"https_proxy", "b:2"}, {"http_proxy", "c:3"}},
       HostAndPort{"c", "3"}},
      {"SOCKS keeps its scheme",
       {{"all_proxy", "socks5://127.0.0.1:1080"}},
       HostAndPort{"socks5://127.0.0.1", "1080"}},
      {"HTTP_PROXY under CGI is a header",
       {{"HTTP_PROXY", "evil:1"}, {"REQUEST_METHOD", "GET"}},
       std::nullopt},
      {"no port", {{"http_proxy", "proxy.lan"}}, std::nullopt},
      {"bracketed without a port", {{"http_proxy", "[fd00::1]"}}, std::nullopt},
      {"port not a number", {{"http_proxy", "proxy.lan:http"}}, std::nullopt},
      {"blank", {{"http_proxy", "  "}}, std::nullopt},
      {"nothing set", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      for (const auto& [key, value] : c.env)
        if (name == key)
          return value;
      return std::nullopt;
    };
    settings::Settings working;
    working.proxy_mode = 1;
    working.proxy_user = "kept";
    working.proxy_ftp = true;
    EXPECT_EQ(get_system_proxy(working, env), c.taken.has_value());
    if (c.taken) {
      EXPECT_EQ(working.proxy_mode, 3);
      EXPECT_EQ((HostAndPort{working.proxy_host, working.proxy_port}), *c.taken);
      EXPECT_TRUE(working.proxy_http && working.proxy_https);
    } else {
      EXPECT_EQ(working.proxy_mode, 1);
      EXPECT_TRUE(working.proxy_host.empty());
    }
    EXPECT_EQ(working.proxy_user, "kept");
    EXPECT_TRUE(working.proxy_ftp);
  }
}

TEST(ProxyPageRules, AdapterChoicesAndState) {
  const net::Adapter adapters[] = {adapter("eth0", {"192.168.1.5"}), adapter("tun0", {}, {"fd00::7"}),
                                   adapter("wlan0", {})};
  const std::vector<AdapterChoice> listed{{"Any (the system chooses)", ""},
                                          {"eth0 \u2014 192.168.1.5", "eth0"},
                                          {"tun0 \u2014 fd00::7", "tun0"},
                                          {"wlan0 (not connected)", "wlan0"}};
  struct Case {
    const char* chosen;
    std::size_t shown;
    bool extra; // a choice for an adapter that is absent now
    AdapterStateLine state;
  };
  const Case cases[] = {
      {"", 0, false, {"Each connection takes the system's route.", false}},
      {"ETH0", 1, false, {"Every connection goes through it, from 192.168.1.5.", false}},
      {"tun0", 2, false, {"Every connection goes through it, from fd00::7.", false}},
      {"wlan0", 3, false, {"wlan0 is not connected: nothing is downloaded until it is back.", true}},
      {"usb0", 4, true, {"usb0 is not connected: nothing is downloaded until it is back.", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    auto choices = adapter_choices(adapters, c.chosen);
    std::vector<AdapterChoice> expected = listed;
    if (c.extra)
      expected.push_back({std::string(c.chosen) + " (not connected)", c.chosen});
    EXPECT_EQ(choices, expected);
    EXPECT_EQ(adapter_choice_index(choices, c.chosen), c.shown);
    EXPECT_EQ(adapter_state_line(adapters, c.chosen), c.state);
  }
}

} // namespace
} // namespace tov::options
