/*
 * Checks how a proxy is picked from environment variables and which hosts are exempt from it. The
 * precedence table runs env_proxy_for on a made-up environment, handed over through lookup_in, so
 * its rows do not depend on the variables of the machine. The exemption table calls
 * no_proxy_matches directly with a list, a host and a port. The real process environment is
 * touched in the last test alone, where guards set a variable and then remove it.
 */
#include "platform/sysproxy.hpp"

#include <map>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"

namespace tov::platform {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The lookup holds a reference to the map, not a copy, so the map must outlive it. In the loop
// below the map belongs to a table row, which does.
EnvLookup lookup_in(const Env& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    // The transparent comparator of Env lets find take the string_view without building a string
    // first.
    auto it = env.find(name);
    if (it == env.end())
      return std::nullopt;
    return it->second;
  };
}

struct PrecedenceCase {
  const char* name;
  Env env;
  const char* scheme;
  const char* host;
  // nullopt means a direct connection: either no variable applies or the host is exempt.
  std::optional<std::string> expected;
};

TEST(EnvProxy, PicksTheVariableByPrecedence) {
  // The CGI rows turn on REQUEST_METHOD. A CGI server passes request headers on as HTTP_
  // variables, so a client's "Proxy" header would arrive as HTTP_PROXY; that one name is ignored
  // there, while http_proxy and HTTPS_PROXY cannot come from a header and still count.
  const PrecedenceCase cases[] = {
      {"nothing set", {}, "http", "example.com", std::nullopt},
      {"scheme variable", {{"http_proxy", "p1:3128"}}, "http", "example.com", "p1:3128"},
      {"https uses its own variable", {{"http_proxy", "p1"}, {"https_proxy", "p2"}}, "https", "a.b", "p2"},
      {"http does not use https_proxy", {{"https_proxy", "p2"}}, "http", "a.b", std::nullopt},
      {"lower case before upper case",
       {{"https_proxy", "low"}, {"HTTPS_PROXY", "up"}},
       "https",
       "a.b",
       "low"},
      {"upper case alone", {{"HTTPS_PROXY", "up"}}, "https", "a.b", "up"},
      {"scheme variable before all_proxy",
       {{"all_proxy", "all"}, {"http_proxy", "one"}},
       "http",
       "a.b",
       "one"},
      {"all_proxy when no scheme variable", {{"ALL_PROXY", "socks5://s"}}, "https", "a.b", "socks5://s"},
      {"all_proxy lower before upper", {{"all_proxy", "low"}, {"ALL_PROXY", "up"}}, "http", "a.b", "low"},
      {"empty value counts as unset", {{"http_proxy", "  "}, {"HTTP_PROXY", "up"}}, "http", "a.b", "up"},
      {"value trimmed", {{"http_proxy", " p1:8080\n"}}, "http", "a.b", "p1:8080"},
      {"HTTP_PROXY ignored under CGI",
       {{"HTTP_PROXY", "evil"}, {"REQUEST_METHOD", "GET"}},
       "http",
       "a.b",
       std::nullopt},
      {"http_proxy still read under CGI",
       {{"http_proxy", "ok"}, {"REQUEST_METHOD", "GET"}},
       "http",
       "a.b",
       "ok"},
      {"HTTPS_PROXY still read under CGI",
       {{"HTTPS_PROXY", "ok"}, {"REQUEST_METHOD", "GET"}},
       "https",
       "a.b",
       "ok"},
      {"no_proxy exempts", {{"http_proxy", "p"}, {"no_proxy", "a.b"}}, "http", "a.b", std::nullopt},
      {"NO_PROXY exempts", {{"http_proxy", "p"}, {"NO_PROXY", "a.b"}}, "http", "a.b", std::nullopt},
      {"no_proxy before NO_PROXY",
       {{"http_proxy", "p"}, {"no_proxy", "x.y"}, {"NO_PROXY", "a.b"}},
       "http",
       "a.b",
       "p"},
      {"no_proxy exempts from all_proxy too",
       {{"all_proxy", "p"}, {"no_proxy", "*"}},
       "https",
       "a.b",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The port can stay 80 because no no_proxy entry in this table names one.
    EXPECT_EQ(env_proxy_for(c.scheme, c.host, 80, lookup_in(c.env)), c.expected);
  }
}

struct NoProxyCase {
  const char* list;
  const char* host;
  std::uint16_t port;
  bool exempt;
};

TEST(EnvProxy, NoProxyEntries) {
  const NoProxyCase cases[] = {
      {"example.com", "example.com", 80, true},
      {"example.com", "www.example.com", 80, true},
      {"example.com", "badexample.com", 80, false},
      {".example.com", "example.com", 80, true},
      {".example.com", "a.b.example.com", 80, true},
      {"*.example.com", "a.example.com", 80, true},
      {"example.com.", "www.example.com", 80, true},
      {"example.com", "www.example.com.", 80, true},
      {"EXAMPLE.com", "Www.Example.COM", 80, true},
      {"*", "anything", 80, true},
      {"other.org, example.com", "example.com", 80, true},
      {"other.org example.com", "example.com", 80, true},
      {" , ,", "example.com", 80, false},
      {"10.0.0.1", "10.0.0.1", 80, true},
      {"10.0.0.1", "10.0.0.2", 80, false},
      {"10.0.0.0/8", "10.200.3.4", 80, true},
      {"10.0.0.0/8", "11.0.0.1", 80, false},
      {"192.168.1.0/23", "192.168.0.9", 80, true},
      {"192.168.2.0/23", "192.168.1.9", 80, false},
      {"10.0.0.0/33", "10.0.0.1", 80, false},
      {"10.0.0.0/8", "ten.example", 80, false},
      {"::1", "[::1]", 80, true},
      {"[::1]", "::1", 80, true},
      {"fd00::/8", "[fd12::5]", 80, true},
      {"fd00::/8", "[fe80::5]", 80, false},
      {"10.0.0.0/8", "[::ffff:10.0.0.1]", 80, false},
      {"example.com:8080", "example.com", 8080, true},
      {"example.com:8080", "example.com", 80, false},
      {"[::1]:3128", "[::1]", 3128, true},
      {"[::1]:3128", "[::1]", 80, false},
      {"example.com:notaport", "example.com", 80, false},
      {"", "example.com", 80, false},
      {"example.com", "", 80, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.host);
    EXPECT_EQ(no_proxy_matches(c.list, c.host, c.port), c.exempt);
  }
}

TEST(EnvProxy, ProcessEnvironmentIsRead) {
  const tov::test::EnvGuard value("TOV_TEST_SYSPROXY_VALUE", "x");
  EXPECT_EQ(process_env("TOV_TEST_SYSPROXY_VALUE"), "x");
  // A null value removes the variable, which must read as nullopt and not as an empty string.
  const tov::test::EnvGuard gone("TOV_TEST_SYSPROXY_VALUE", nullptr);
  EXPECT_EQ(process_env("TOV_TEST_SYSPROXY_VALUE"), std::nullopt);
}

} // namespace
} // namespace tov::platform
