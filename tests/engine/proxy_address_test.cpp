#include <map>

#include <gtest/gtest.h>

#include "engine/net/net_proxy.hpp"
#include "engine/pac/pac.hpp"

namespace tov {
namespace {

struct AddressCase {
  const char* text;
  const char* scheme;
  const char* host;
  std::optional<std::uint16_t> port;
};

TEST(ProxyAddress, ReadsEveryForm) {
  const AddressCase cases[] = {
      {"127.0.0.1:8080", "http", "127.0.0.1", 8080},
      {"localhost:3128", "http", "localhost", 3128},
      {"[::1]:3128", "http", "[::1]", 3128},
      {"proxy.example", "http", "proxy.example", std::nullopt},
      {"http://proxy.example", "http", "proxy.example", std::nullopt},
      {"https://proxy.example", "https", "proxy.example", std::nullopt},
      {"https://proxy.example:8443/some/path", "https", "proxy.example", 8443},
      {"socks5://10.0.0.1", "socks5", "10.0.0.1", 1080},
      {"socks4://10.0.0.1", "socks4", "10.0.0.1", 1080},
      {"socks4a://10.0.0.1", "socks4a", "10.0.0.1", 1080},
      {"socks5h://10.0.0.1", "socks5h", "10.0.0.1", 1080},
      {"socks5h://[::1]", "socks5h", "[::1]", 1080},
      {"SOCKS5://10.0.0.1", "socks5", "10.0.0.1", 1080},
      {"socks5://10.0.0.1:9050", "socks5", "10.0.0.1", 9050},
      // Only a scheme that names SOCKS gets its port; an unknown one is kept as it is.
      {"ftp://proxy.example", "ftp", "proxy.example", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto proxy = pac::parse_proxy_url(c.text);
    ASSERT_TRUE(proxy) << proxy.error().message();
    EXPECT_EQ(proxy->scheme(), c.scheme);
    EXPECT_EQ(proxy->host_str().value_or("-"), c.host);
    EXPECT_EQ(proxy->port(), c.port);
  }
}

TEST(ProxyAddress, RefusesTextsThatAreNoAddress) {
  struct Refusal {
    const char* text;
    url::ParseErrorKind kind;
  };
  const Refusal cases[] = {
      // The error is the one of the text as written, not of "http://" + text.
      {"my proxy:80", url::ParseErrorKind::relative_url_without_base},
      {"", url::ParseErrorKind::relative_url_without_base},
      {"http://", url::ParseErrorKind::empty_host},
      {"http:", url::ParseErrorKind::empty_host},
      {"http://[::1", url::ParseErrorKind::invalid_ipv6_address},
      {"host:99999", url::ParseErrorKind::empty_host},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto proxy = pac::parse_proxy_url(c.text);
    ASSERT_FALSE(proxy) << proxy->serialize();
    EXPECT_EQ(proxy.error().kind(), c.kind);
  }
}

TEST(ProxyAddress, LoopbackHosts) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},   {"LocalHost", true},    {"[::1]", true},       {"::1", true},
      {"127.0.0.1", true},   {"127.255.0.1", true},  {"[127.0.0.1]", true}, {"::ffff:127.0.0.1", false},
      {"localhost.", false}, {"a.localhost", false}, {"10.0.0.1", false},   {"", false},
      {"128.0.0.1", false},  {"::2", false},         {"localhos", false},   {"example.com", false},
  };
  for (const auto& [host, loopback] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(net::is_loopback_host(host), loopback);
  }
}

TEST(SystemProxy, FollowsTheEnvironmentForTheAddress) {
  std::map<std::string, std::string, std::less<>> env = {
      {"http_proxy", "127.0.0.1:3128"},
      {"https_proxy", "not a proxy"},
      {"no_proxy", "intranet.example,10.0.0.0/8"},
  };
  platform::EnvLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  EXPECT_EQ(net::system_proxy_for("http://example.com/file", lookup), "127.0.0.1:3128");
  EXPECT_EQ(net::system_proxy_for("http://www.intranet.example/file", lookup), std::nullopt);
  EXPECT_EQ(net::system_proxy_for("http://10.1.2.3/file", lookup), std::nullopt);
  // A proxy text that does not read is no proxy.
  EXPECT_EQ(net::system_proxy_for("https://example.com/file", lookup), std::nullopt);
  EXPECT_EQ(net::system_proxy_for("not an address", lookup), std::nullopt);
}

} // namespace
} // namespace tov
