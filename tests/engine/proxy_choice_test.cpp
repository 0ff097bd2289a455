// How a proxy choice becomes the client's proxy for one address.

#include <map>

#include <gtest/gtest.h>

#include "engine/net/proxy.hpp"
#include "engine/net/server_proxy.hpp"

namespace tov::proxy {
namespace {

url::Url proxy_address(std::string_view text) {
  return url::Url::parse(text).value();
}

// The system's settings: one proxy per scheme, with exceptions by host.
struct FakeSystem {
  std::map<std::string, std::string> by_scheme;
  std::vector<std::string> exempt_hosts = {};

  std::optional<std::string> operator()(std::string_view text) const {
    auto target = url::Url::parse(text);
    if (!target)
      return std::nullopt;
    for (const auto& host : exempt_hosts)
      if (target->host_str() == host)
        return std::nullopt;
    auto it = by_scheme.find(std::string(target->scheme()));
    return it == by_scheme.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// An adapter with only an IPv4 address: IPv6 destinations are refused.
net::AdapterBinding ipv4_adapter() {
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = adapter->name = "vpn0";
  adapter->ipv4 = boost::asio::ip::make_address_v4("10.8.0.2");
  return net::AdapterBinding{net::AdapterBinding::Connected{std::move(adapter)}};
}

net::AdapterBinding missing_adapter() {
  return net::AdapterBinding{net::AdapterBinding::Missing{"vpn0"}};
}

Context context_with(FakeSystem system = {}, net::AdapterBinding binding = {},
                     std::function<std::expected<pac::Answer, pac::ScriptError>()> script = {}) {
  Context context;
  context.binding = std::move(binding);
  context.system_proxy_for = std::move(system);
  context.find_proxy = [script](std::string_view,
                                const url::Url&) -> std::expected<pac::Answer, pac::ScriptError> {
    if (!script)
      return std::unexpected(pac::ScriptError{pac::ScriptError::Kind::failed, "no script"});
    return script();
  };
  return context;
}

std::function<std::expected<pac::Answer, pac::ScriptError>()> answering(pac::Answer answer) {
  return [answer] { return answer; };
}

std::function<std::expected<pac::Answer, pac::ScriptError>()> failing() {
  return [] {
    return std::unexpected(pac::ScriptError{pac::ScriptError::Kind::failed, "TypeError: broken"});
  };
}

Pac some_script() {
  return Pac{std::make_shared<const std::string>("function FindProxyForURL() {}")};
}

Manual manual(std::string url, bool http, bool https) {
  return Manual{
      .url = std::move(url), .credentials = Credentials{"ann", "s3cret"}, .http = http, .https = https};
}

// What one request of the client gets, as the client builder would set it.
std::string proxy_of(const ProxySetup& setup, std::string_view request, const Context& context) {
  return curl_proxy_for(setup, proxy_address(request), context).proxy;
}

struct ChoiceCase {
  const char* name;
  ProxyChoice choice;
  Context context;
  const char* target;
  // Expected:
  bool system_detection;
  bool through_proxy;
  bool proxy_is_loopback;
  bool skip_binding;
  const char* http_request_proxy;  // what a request to http://example.net/ gets
  const char* https_request_proxy; // and one to https://example.net/
};

TEST(ProxyChoice, Variants) {
  FakeSystem system{.by_scheme = {{"http", "sys.example:8080"}, {"https", "sys.example:8443"}},
                    .exempt_hosts = {"intranet.example"}};
  FakeSystem local_system{.by_scheme = {{"http", "127.0.0.1:3128"}, {"https", "127.0.0.1:3128"}}};
  auto sys_http = "http://sys.example:8080";
  auto sys_https = "http://sys.example:8443";

  const ChoiceCase cases[] = {
      {"direct ignores the system", Direct{}, context_with(system), "http://example.com/", false, false,
       false, false, "", ""},
      {"direct to a local target skips the adapter", Direct{}, context_with(system, ipv4_adapter()),
       "http://127.0.0.1:8000/", false, false, false, true, "", ""},
      {"system without adapter: the client follows the system", System{}, context_with(system),
       "http://example.com/", true, true, false, false, sys_http, sys_https},
      {"system without adapter, exempt host", System{}, context_with(system), "http://intranet.example/",
       true, false, false, false, sys_http, sys_https},
      {"system with adapter: the system's proxy is fixed", System{}, context_with(system, ipv4_adapter()),
       "https://example.com/", false, true, false, false, sys_https, sys_https},
      {"system with adapter and no system proxy", System{}, context_with({}, ipv4_adapter()),
       "https://example.com/", false, false, false, false, "", ""},
      {"system with adapter and a local proxy", System{}, context_with(local_system, ipv4_adapter()),
       "https://example.com/", false, true, true, true, "http://127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"system to a local target skips the adapter", System{}, context_with({}, ipv4_adapter()),
       "http://localhost:8000/", false, false, false, true, "", ""},
      {"manual for both schemes", manual("http://proxy.example:3128", true, true), context_with(system),
       "https://example.com/", false, true, false, false, "http://proxy.example:3128",
       "http://proxy.example:3128"},
      {"manual http only: https goes straight", manual("http://proxy.example:3128", true, false),
       context_with(system), "https://example.com/", false, false, false, false, "http://proxy.example:3128",
       ""},
      {"manual http only: http goes through", manual("http://proxy.example:3128", true, false),
       context_with(system), "http://example.com/", false, true, false, false, "http://proxy.example:3128",
       ""},
      {"manual https only", manual("socks5h://proxy.example", false, true), context_with(system),
       "ftp://example.com/", false, false, false, false, "", "socks5h://proxy.example:1080"},
      {"manual with both flags off ignores the system", manual("http://proxy.example:3128", false, false),
       context_with(system), "http://example.com/", false, false, false, false, "", ""},
      {"manual local proxy for both skips the adapter", manual("127.0.0.1:3128", true, true),
       context_with({}, ipv4_adapter()), "http://example.com/", false, true, true, true,
       "http://127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"manual local proxy for one scheme binds", manual("127.0.0.1:3128", true, false),
       context_with({}, ipv4_adapter()), "http://example.com/", false, true, false, false,
       "http://127.0.0.1:3128", ""},
      {"manual does not skip for a local target", manual("http://proxy.example:3128", true, true),
       context_with({}, ipv4_adapter()), "http://127.0.0.1/", false, true, false, false,
       "http://proxy.example:3128", "http://proxy.example:3128"},
      {"pac answering a proxy", some_script(),
       context_with(system, {}, answering({pac::Entry::via("socks5://10.0.0.7:1081"), pac::Entry::direct()})),
       "https://example.com/", false, true, false, false, "socks5://10.0.0.7:1081", "socks5://10.0.0.7:1081"},
      {"pac answering direct", some_script(), context_with(system, {}, answering({pac::Entry::direct()})),
       "https://example.com/", false, false, false, false, "", ""},
      {"pac passes over an unreadable entry", some_script(),
       context_with(system, {}, answering({pac::Entry::via("http://bad host:1"), pac::Entry::direct()})),
       "https://example.com/", false, false, false, false, "", ""},
      {"pac without a usable entry: the system decides", some_script(),
       context_with(system, {}, answering({pac::Entry::via("http://bad host:1")})), "http://example.com/",
       true, true, false, false, sys_http, sys_https},
      {"pac that throws: the system decides", some_script(), context_with(system, {}, failing()),
       "http://example.com/", true, true, false, false, sys_http, sys_https},
      {"pac that throws, with an adapter", some_script(), context_with(system, ipv4_adapter(), failing()),
       "http://example.com/", false, true, false, false, sys_http, sys_http},
      {"pac without a script text: the system decides", Pac{}, context_with(system), "http://example.com/",
       true, true, false, false, sys_http, sys_https},
      {"pac answering direct to a local target binds", some_script(),
       context_with({}, ipv4_adapter(), answering({pac::Entry::direct()})), "http://127.0.0.1:8000/", false,
       false, false, false, "", ""},
      {"pac answering a local proxy skips the adapter", some_script(),
       context_with({}, ipv4_adapter(), answering({pac::Entry::via("http://localhost:3128")})),
       "http://example.com/", false, true, true, true, "http://localhost:3128", "http://localhost:3128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = apply_proxy_choice(c.choice, c.context, proxy_address(c.target));
    ASSERT_TRUE(setup) << setup.error().message();
    EXPECT_EQ(setup->system_detection, c.system_detection);
    EXPECT_EQ(setup->through_proxy, c.through_proxy);
    EXPECT_EQ(setup->proxy_is_loopback, c.proxy_is_loopback);
    EXPECT_EQ(setup->skip_binding, c.skip_binding);
    EXPECT_EQ(proxy_of(*setup, "http://example.net/", c.context), c.http_request_proxy);
    EXPECT_EQ(proxy_of(*setup, "https://example.net/", c.context), c.https_request_proxy);
  }
}

TEST(ProxyChoice, Refusals) {
  FakeSystem v6_system{.by_scheme = {{"http", "[2001:db8::1]:3128"}}};
  FakeSystem bad_system{.by_scheme = {{"http", "http://"}}};
  struct Case {
    const char* name;
    ProxyChoice choice;
    Context context;
    bool adapter_refusal; // else an unreadable address
  };
  const Case cases[] = {
      {"system proxy the adapter cannot reach", System{}, context_with(v6_system, ipv4_adapter()), true},
      {"manual proxy the adapter cannot reach", manual("http://[2001:db8::1]:3128", true, false),
       context_with({}, ipv4_adapter()), true},
      {"manual proxy with a missing adapter", manual("10.0.0.1:3128", false, true),
       context_with({}, missing_adapter()), true},
      {"pac proxy the adapter cannot reach", some_script(),
       context_with({}, ipv4_adapter(), answering({pac::Entry::via("socks5://[2001:db8::1]")})), true},
      {"unreadable manual address", manual("http://", true, true), context_with(), false},
      {"unreadable system proxy with an adapter", System{}, context_with(bad_system, ipv4_adapter()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = apply_proxy_choice(c.choice, c.context, proxy_address("http://example.com/"));
    ASSERT_FALSE(setup);
    EXPECT_EQ(std::holds_alternative<net::AdapterError>(setup.error().cause), c.adapter_refusal)
        << setup.error().message();
  }
  // A proxy named by a host name is left to the resolver's adapter filter.
  EXPECT_TRUE(apply_proxy_choice(manual("proxy.example:3128", true, true),
                                 context_with({}, missing_adapter()), proxy_address("http://example.com/")));
}

TEST(ProxyChoice, ManualLoginGoesToTheClientApart) {
  auto setup = apply_proxy_choice(manual("http://proxy.example:3128", true, true), context_with(),
                                  proxy_address("https://example.com/"));
  ASSERT_TRUE(setup);
  auto options = curl_proxy_for(*setup, proxy_address("https://example.com/"), context_with());
  EXPECT_EQ(options.proxy, "http://proxy.example:3128");
  EXPECT_EQ(options.noproxy, "");
  EXPECT_EQ(options.username, "ann");
  EXPECT_EQ(options.password, "s3cret");
}

TEST(ProxyChoice, CurlOptionsOfAProxyAddress) {
  struct Case {
    const char* proxy;
    const char* curl_proxy;
    std::optional<std::string> username;
    std::optional<std::string> password;
  };
  const Case cases[] = {
      // libcurl would take 1080 for an http proxy without a port: the port is always written.
      {"proxy.example", "http://proxy.example:80", std::nullopt, std::nullopt},
      {"https://proxy.example", "https://proxy.example:443", std::nullopt, std::nullopt},
      {"socks4a://10.0.0.1", "socks4a://10.0.0.1:1080", std::nullopt, std::nullopt},
      {"[::1]:3128", "http://[::1]:3128", std::nullopt, std::nullopt},
      {"http://proxy.example:3128/ignored/path", "http://proxy.example:3128", std::nullopt, std::nullopt},
      // A login in the address leaves the proxy text and becomes the login.
      {"http://me:p%40ss@proxy.example:3128", "http://proxy.example:3128", "me", "p@ss"},
      {"socks5://me@10.0.0.1", "socks5://10.0.0.1:1080", "me", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    FakeSystem system{.by_scheme = {{"http", c.proxy}}};
    auto context = context_with(system, ipv4_adapter());
    auto setup = apply_proxy_choice(System{}, context, proxy_address("http://example.com/"));
    ASSERT_TRUE(setup) << setup.error().message();
    auto options = curl_proxy_for(*setup, proxy_address("http://example.com/"), context);
    EXPECT_EQ(options.proxy, c.curl_proxy);
    EXPECT_EQ(options.username, c.username);
    EXPECT_EQ(options.password, c.password);
  }
}

TEST(ProxyChoice, ComparesAsTheSettingsCopyNeeds) {
  auto one = std::make_shared<const std::string>("function FindProxyForURL() { return 'DIRECT'; }");
  auto same_text = std::make_shared<const std::string>(*one);
  auto other = std::make_shared<const std::string>("function FindProxyForURL() { return 'PROXY a:1'; }");
  EXPECT_EQ(ProxyChoice(Pac{one}), ProxyChoice(Pac{same_text}));
  EXPECT_NE(ProxyChoice(Pac{one}), ProxyChoice(Pac{other}));
  EXPECT_NE(ProxyChoice(Direct{}), ProxyChoice(System{}));
  auto base = manual("http://p:1", true, false);
  auto changed_password = base;
  changed_password.credentials->password = "other";
  auto no_login = base;
  no_login.credentials.reset();
  EXPECT_EQ(ProxyChoice(base), ProxyChoice(manual("http://p:1", true, false)));
  EXPECT_NE(ProxyChoice(base), ProxyChoice(changed_password));
  EXPECT_NE(ProxyChoice(base), ProxyChoice(no_login));
  EXPECT_NE(ProxyChoice(base), ProxyChoice(manual("http://p:1", true, true)));
}

TEST(ProxyChoice, CheckProxyBindingKeepsAnEarlierLoopbackFlag) {
  bool loopback = true;
  EXPECT_TRUE(server::check_proxy_binding(ipv4_adapter(), "127.0.0.1:1", loopback, false));
  EXPECT_TRUE(loopback);
  loopback = false;
  EXPECT_TRUE(server::check_proxy_binding(ipv4_adapter(), "http://[::1]:1", loopback, true));
  EXPECT_TRUE(loopback);
  loopback = false;
  EXPECT_TRUE(server::check_proxy_binding(ipv4_adapter(), "not an address", loopback, true));
  EXPECT_FALSE(loopback);
}

} // namespace
} // namespace tov::proxy
