// Requests of a download job: user agent, method, carried headers, header
// readers and cookie merging.

#include <gtest/gtest.h>

#include "engine/download/download_request.hpp"
#include "engine/download/engine_settings.hpp"
#include "http_fixture.hpp"

namespace tov::download {
namespace {

using http::test::address;

// Checks how a request is put together, which headers follow it to another address, and how
// cookies are read from an answer and merged into the next request. The requests are only built
// and inspected, never sent. The rules defined here are handed to build_request and carry_headers,
// which use them to pick the user agent and to let credentials pass between related hosts. They
// are constant, so the tests depend on no order.
const DriveRules k_drive{[](const url::Url& a) {
                           return (a.scheme() == "https" || a.scheme() == "http") &&
                                  (a.host_str() == "drive.google.com" ||
                                   a.host_str() == "drive.usercontent.google.com" ||
                                   a.host_str() == "docs.google.com");
                         },
                         [](const url::Url& a, const url::Url& b) {
                           // Naming k_drive inside its own initializer works because the lambda
                           // runs only once a test calls it, and a namespace-scope variable needs
                           // no capture. Ports are compared with the scheme's default filled in,
                           // so https with no port equals https on 443, but not http on 80.
                           return k_drive.is_drive_host(a) && k_drive.is_drive_host(b) &&
                                  a.port_or_known_default() == b.port_or_known_default();
                         }};

// The desktop agent is sent only when the host is a Drive one, the agent is exactly the default
// and the caller gave no User-Agent. Otherwise the caller's field stays, or the request has none
// of its own.
TEST(BuildRequest, UserAgentRule) {
  struct Case {
    const char* address;
    std::string agent;
    http::HeaderMap headers;
    std::optional<std::string> sent; // the request's own User-Agent field
  };
  // Differs from the default in its last character alone, which shows that the whole text is
  // compared. The default must not itself end in 'X'.
  std::string near_default(k_default_user_agent);
  near_default.back() = 'X';
  std::vector<Case> cases{
      {"https://drive.google.com/uc?id=1",
       std::string(k_default_user_agent),
       {},
       std::string(k_desktop_user_agent)},
      {"https://example.com/file", std::string(k_default_user_agent), {}, std::nullopt},
      {"https://drive.google.com/uc?id=1",
       std::string(k_default_user_agent),
       {{"User-Agent", "Mine"}},
       "Mine"},
      {"https://drive.google.com/uc?id=1", near_default, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto request = build_request(address(c.address), nullptr, c.headers, c.agent, k_drive);
    auto sent = request.headers.get("User-Agent");
    EXPECT_EQ(sent ? std::optional<std::string>(*sent) : std::nullopt, c.sent);
  }
}

TEST(BuildRequest, BodyMakesAPostAndIsShared) {
  auto body = std::make_shared<const http::Bytes>(3, std::uint8_t{'a'});
  auto post = build_request(address("http://h/"), body, {{"X", "1"}}, "ua");
  EXPECT_EQ(post.method, "POST");
  // Comparing pointers, not contents, shows that the request holds the caller's buffer and no
  // copy.
  EXPECT_EQ(post.body.get(), body.get());
  EXPECT_EQ(post.headers.get("X"), "1");
  auto get = build_request(address("http://h/"), nullptr, {}, "ua");
  EXPECT_EQ(get.method, "GET");
  EXPECT_FALSE(get.body);
}

TEST(CarryHeaders, CredentialsStayWithinTheOrigin) {
  struct Case {
    const char* from;
    const char* to;
    bool kept;
  };
  // The third case keeps the port and changes only the scheme, so comparing host and port alone
  // would let it through. In the fifth the hosts differ, but both are Drive hosts on port 443.
  std::vector<Case> cases{
      {"http://h/a", "http://h/b", true},
      {"http://h/a", "https://h/b", false},           // ports 80 and 443
      {"https://h:8443/a", "http://h:8443/b", false}, // no step down from https
      {"http://h/a", "http://other/b", false},
      {"https://drive.google.com/a", "https://drive.usercontent.google.com/b", true},
      {"https://drive.google.com/a", "https://example.com/b", false},
  };
  // Referer is the control: it is no credential and must arrive in every case.
  http::HeaderMap headers{{"Cookie", "a=1"},
                          {"Authorization", "Basic x"},
                          {"Proxy-Authorization", "Basic y"},
                          {"Referer", "http://r/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.from, c.to));
    auto carried = carry_headers(headers, address(c.from), address(c.to), k_drive);
    EXPECT_EQ(carried.contains("Cookie"), c.kept);
    EXPECT_EQ(carried.contains("Authorization"), c.kept);
    EXPECT_EQ(carried.contains("Proxy-Authorization"), c.kept);
    EXPECT_EQ(carried.get("Referer"), "http://r/");
  }
}

TEST(HeaderReaders, TextStringAndCookiePairs) {
  http::HeaderMap headers{{"Content-Disposition", "attachment; filename=caf\xE9.txt"},
                          {"X-Tab", "a\tb"},
                          {"X-Utf8", "caf\xC3\xA9"},
                          {"Set-Cookie", "a=1; Path=/"},
                          {"Set-Cookie", "bare"},
                          {"Set-Cookie", "c=\xE9"},
                          {"Set-Cookie", " b=2 ;Secure"},
                          {"X-Empty", ""}};
  // The lone byte E9 is not valid UTF-8, so it is read as Latin-1 and becomes C3 A9. X-Utf8 is
  // valid already and must not be converted a second time.
  EXPECT_EQ(header_string(headers, "Content-Disposition"), "attachment; filename=caf\xC3\xA9.txt");
  EXPECT_EQ(header_string(headers, "X-Utf8"), "caf\xC3\xA9");
  // The stricter reader refuses bytes outside ASCII but lets a tab pass, and it tells an empty
  // field from a missing one.
  EXPECT_EQ(header_text(headers, "X-Utf8"), std::nullopt);
  EXPECT_EQ(header_text(headers, "X-Tab"), "a\tb");
  EXPECT_EQ(header_text(headers, "X-Empty"), "");
  EXPECT_EQ(header_text(headers, "Missing"), std::nullopt);
  // Attributes and outer blanks are cut off. "bare" has no equals sign and "c" has a value outside
  // ASCII, so both are left out.
  EXPECT_EQ(set_cookie_pairs(headers), (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(MergeCookies, Cases) {
  struct Case {
    std::optional<std::string> before;
    std::vector<std::string> cookies;
    std::optional<std::string> after;
  };
  // A cookie set again moves to the end: b=2 goes and b=9 follows c=3. Names differ by case, so
  // SID and sid both stay. An unreadable old field is dropped whole, and a cookie with a line
  // break is skipped, as it could start a header of its own.
  std::vector<Case> cases{
      {"a=1; b=2; c=3", {"b=9"}, "a=1; c=3; b=9"},
      {"a=1;;  ; b=2", {"c=3"}, "a=1; b=2; c=3"},
      {"SID=1", {"sid=2"}, "SID=1; sid=2"},
      {"a=\xE9", {"b=1"}, "b=1"},
      {"a=1", {"b=1\nX: y"}, "a=1"},
      {"a=1", {}, "a=1"},
      {std::nullopt, {"x=1", "y=2"}, "x=1; y=2"},
  };
  for (const auto& c : cases) {
    http::HeaderMap headers;
    // Without a value the field is absent, which is not the same as present and empty.
    if (c.before)
      headers.append("Cookie", *c.before);
    merge_cookies(headers, c.cookies);
    auto value = headers.get("Cookie");
    EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.after);
    // The merged value must replace the old field, not be added as a second one.
    EXPECT_LE(headers.get_all("Cookie").size(), 1u);
  }
}

} // namespace
} // namespace tov::download
