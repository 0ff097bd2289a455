// The helper functions every auto-config script can call, run in the engine.

#include <map>

#include <gtest/gtest.h>

#include "engine/pac/pac_sandbox.hpp"
#include "support/env_guard.hpp"

namespace tov::pac {
namespace {

using namespace std::chrono;

// A fixed time: Sunday 2023-06-18 23:30:15 UTC.
constexpr std::int64_t k_sunday_evening = 1687131015;

Host fake_host(std::optional<std::int64_t> now_seconds = k_sunday_evening) {
  Host host;
  host.resolve = [](std::string_view name) -> std::string {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"intranet.example", "10.1.2.3"},
        {"public.example", "93.184.216.34"},
    };
    auto it = names.find(name);
    return it == names.end() ? "" : it->second;
  };
  host.my_ip = [] { return std::string("192.168.7.9"); };
  if (now_seconds)
    host.now = [seconds = *now_seconds] { return system_clock::time_point(std::chrono::seconds(seconds)); };
  return host;
}

// What `expression` gives as text, evaluated after the prelude.
std::string eval(const std::string& expression, const Host& host = fake_host()) {
  std::string script = "function FindProxyForURL(url, host) { return String(" + expression + "); }";
  auto text = run_script(TOV_PAC_RUNNER, script, "http://example.com/", "example.com", host, Limits{});
  if (!text)
    return "error: " + text.error();
  return *text;
}

struct Case {
  const char* expression;
  const char* expected;
};

void check(const std::vector<Case>& cases, const Host& host = fake_host()) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(c.expression, host), c.expected);
  }
}

TEST(PacHelpers, HostNames) {
  check({
      {"isPlainHostName('www')", "true"},
      {"isPlainHostName('www.example.com')", "false"},
      {"dnsDomainIs('www.Example.com', '.example.COM')", "true"},
      {"dnsDomainIs('www.example.com', '.other.com')", "false"},
      {"dnsDomainIs('example.com', '.example.com')", "false"},
      // A plain suffix test: no dot is needed before the match.
      {"dnsDomainIs('www.myexample.com', 'example.com')", "true"},
      {"localHostOrDomainIs('www.example.com', 'www.example.com')", "true"},
      {"localHostOrDomainIs('www', 'www.example.com')", "true"},
      {"localHostOrDomainIs('WWW', 'www.Example.com')", "true"},
      {"localHostOrDomainIs('www.other.com', 'www.example.com')", "false"},
      {"localHostOrDomainIs('home', 'www.example.com')", "false"},
      {"dnsDomainLevels('www')", "0"},
      {"dnsDomainLevels('www.example.com')", "2"},
  });
}

TEST(PacHelpers, NameLookupsGoThroughTheHost) {
  check({
      {"dnsResolve('intranet.example')", "10.1.2.3"},
      {"dnsResolve('unknown.example')", "null"},
      {"isResolvable('public.example')", "true"},
      {"isResolvable('unknown.example')", "false"},
      {"myIpAddress()", "192.168.7.9"},
      {"__tovResolve()", ""},
  });
}

TEST(PacHelpers, Addresses) {
  check({
      {"convert_addr('10.1.2.3')", "167838211"},
      {"convert_addr('255.255.255.255')", "4294967295"},
      {"convert_addr('256.1.1.1')", "0"},
      {"convert_addr('1.2.3')", "0"},
      {"convert_addr('1.2.3.x')", "0"},
      {"convert_addr('1.2..3')", "0"},
      {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0')", "false"},
      {"isInNet('192.168.1.200', '192.168.1.128', '255.255.255.128')", "true"},
      {"isInNet('200.1.1.1', '200.0.0.0', '255.0.0.0')", "true"},
      // A name is looked up first.
      {"isInNet('intranet.example', '10.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('public.example', '10.0.0.0', '255.0.0.0')", "false"},
      {"isInNet('unknown.example', '0.0.0.0', '0.0.0.0')", "false"},
      // An IPv6 host has no IPv4 address to compare.
      {"isInNet('::1', '0.0.0.0', '0.0.0.0')", "false"},
      {"isInNet('10.1.2.3', 'ten', '255.0.0.0')", "false"},
      {"isInNet('10.1.2.3', '10.0.0.0', 'mask')", "false"},
  });
}

TEST(PacHelpers, ShellPatterns) {
  check({
      {"shExpMatch('http://www.example.com/a', '*.example.com/*')", "true"},
      {"shExpMatch('www.example.com', '*.example.com')", "true"},
      {"shExpMatch('example.com', '*.example.com')", "false"},
      {"shExpMatch('abc', 'a?c')", "true"},
      {"shExpMatch('ac', 'a?c')", "false"},
      {"shExpMatch('abc', 'ABC')", "false"},
      {"shExpMatch('', '*')", "true"},
      {"shExpMatch('', '')", "true"},
      {"shExpMatch('a', '')", "false"},
      {"shExpMatch('aXbXc', 'a*b*c')", "true"},
      {"shExpMatch('abcabd', '*abd')", "true"},
      // Regular-expression characters mean themselves.
      {"shExpMatch('a.c', 'a.c')", "true"},
      {"shExpMatch('abc', 'a.c')", "false"},
      {"shExpMatch('a+b(c)[d]{e}^$|\\\\', 'a+b(c)[d]{e}^$|\\\\')", "true"},
      {"shExpMatch('aab', 'a+b')", "false"},
      // A character outside the basic plane is one character.
      {"shExpMatch('x\\uD83D\\uDE00y', 'x?y')", "true"},
  });
}

TEST(PacHelpers, WeekdaysAtAFixedTime) {
  // Sunday 23:30:15 UTC.
  check({
      {"weekdayRange('SUN', 'GMT')", "true"},
      {"weekdayRange('sun', 'gmt')", "true"},
      {"weekdayRange('MON', 'GMT')", "false"},
      {"weekdayRange('MON', 'FRI', 'GMT')", "false"},
      {"weekdayRange('FRI', 'MON', 'GMT')", "true"},
      {"weekdayRange('SAT', 'SUN', 'GMT')", "true"},
      {"weekdayRange('XYZ', 'GMT')", "false"},
      {"weekdayRange('SUN', 'XYZ', 'GMT')", "false"},
      {"weekdayRange()", "false"},
  });
}

TEST(PacHelpers, TimesAtAFixedTime) {
  check({
      {"timeRange(23, 'GMT')", "true"},
      {"timeRange(22, 'GMT')", "false"},
      {"timeRange(22, 2, 'GMT')", "true"},
      {"timeRange(2, 22, 'GMT')", "false"},
      {"timeRange(23, 30, 23, 30, 'GMT')", "true"},
      {"timeRange(23, 31, 23, 59, 'GMT')", "false"},
      {"timeRange(23, 30, 15, 23, 30, 15, 'GMT')", "true"},
      {"timeRange(23, 30, 16, 23, 30, 20, 'GMT')", "false"},
      {"timeRange(23, 45, 0, 0, 15, 0, 'GMT')", "false"},
      {"timeRange(23, 0, 0, 0, 15, 0, 'GMT')", "true"},
      {"timeRange(1, 2, 3, 'GMT')", "false"},
      {"timeRange()", "false"},
  });
  // 01:00 UTC the next day: still inside 22..2.
  check({{"timeRange(22, 2, 'GMT')", "true"}, {"timeRange(23, 'GMT')", "false"}},
        fake_host(k_sunday_evening + 5400));
}

TEST(PacHelpers, DatesAtAFixedTime) {
  // 18 June 2023.
  check({
      {"dateRange(18, 'GMT')", "true"},
      {"dateRange(17, 'GMT')", "false"},
      {"dateRange('JUN', 'GMT')", "true"},
      {"dateRange('jun', 'gmt')", "true"},
      {"dateRange(2023, 'GMT')", "true"},
      {"dateRange(2022, 'GMT')", "false"},
      {"dateRange(1, 18, 'GMT')", "true"},
      {"dateRange(19, 31, 'GMT')", "false"},
      {"dateRange('MAY', 'JUL', 'GMT')", "true"},
      {"dateRange('JUL', 'MAY', 'GMT')", "false"},
      {"dateRange('NOV', 'JUN', 'GMT')", "true"},
      {"dateRange(1, 'JUN', 18, 'JUN', 'GMT')", "true"},
      {"dateRange(19, 'JUN', 1, 'JUL', 'GMT')", "false"},
      {"dateRange(1, 'JUN', 2023, 30, 'JUN', 2023, 'GMT')", "true"},
      {"dateRange(1, 'JUN', 2024, 30, 'JUN', 2024, 'GMT')", "false"},
      {"dateRange('JUN', 2022, 'JUN', 2023, 'GMT')", "true"},
      {"dateRange(2020, 2022, 'GMT')", "false"},
      // Three arguments: the smaller half sets the first end.
      {"dateRange(10, 20, 'JUN', 'GMT')", "true"},
      {"dateRange()", "false"},
  });
}

TEST(PacHelpers, LocalTimeUnlessGmt) {
  // Sunday 23:30 UTC is Monday 04:30 five hours east.
  {
    const tov::test::EnvGuard zone("TZ", "<+05>-5");
    ::tzset();
    check({
        {"weekdayRange('MON')", "true"},
        {"weekdayRange('SUN')", "false"},
        {"timeRange(4)", "true"},
        {"dateRange(19)", "true"},
        {"weekdayRange('SUN', 'GMT')", "true"},
    });
  }
  // The zone given back is read again.
  ::tzset();
}

TEST(PacHelpers, TheSystemClockWithoutAFixedOne) {
  auto now = system_clock::to_time_t(system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  static const char* const days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  auto today = eval(std::string("weekdayRange('") + days[utc.tm_wday] + "', 'GMT')", fake_host(std::nullopt));
  auto next = eval(std::string("weekdayRange('") + days[(utc.tm_wday + 1) % 7] + "', 'GMT')",
                   fake_host(std::nullopt));
  // Unless the day changed between the two evaluations.
  EXPECT_TRUE((today == "true" && next == "false") || (today == "false" && next == "true"));
}

TEST(PacHelpers, AScriptMayRedefineAHelper) {
  std::string script = "function isPlainHostName(h) { return 'mine'; }\n"
                       "function FindProxyForURL(url, host) { return String(isPlainHostName(host)); }";
  EXPECT_EQ(run_script(TOV_PAC_RUNNER, script, "http://a/", "a", fake_host(), Limits{}), "mine");
  EXPECT_EQ(eval("typeof alert('x')"), "undefined");
}

} // namespace
} // namespace tov::pac
