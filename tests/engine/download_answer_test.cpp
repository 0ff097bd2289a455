// Tests and readers of a download's answers.

#include <gtest/gtest.h>

#include "engine/download/download_answer.hpp"
#include "http_fixture.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;
using http::test::address;

// Hands hand-made header maps, paths and refresh texts to the readers of an answer and checks the
// value read or the refusal. Nothing goes over a network: the current time, the page's address and
// the text decoder are passed in as arguments, so the results are fixed. Most readers refuse with
// an empty optional, while a bad Content-Range comes back as an error that carries a text. The
// tests share no state and can run in any order.
TEST(WebPage, MediaTypesAndNames) {
  EXPECT_TRUE(is_html_content_type({{"Content-Type", "TEXT/HTML; charset=utf-8"}}));
  EXPECT_TRUE(is_html_content_type({{"Content-Type", " application/xhtml+xml "}}));
  EXPECT_FALSE(is_html_content_type({{"Content-Type", "text/htmlx"}}));
  EXPECT_FALSE(is_html_content_type({{"Content-Type", "application/xhtml"}}));
  EXPECT_FALSE(is_html_content_type({{"Content-Type", "text/html\x80"}}));
  EXPECT_FALSE(is_html_content_type({}));

  // The path's ending counts whatever its case and even under a generic type, but only the last
  // one does: "page.html.zip" is a zip. A name that is nothing but ".html" has no ending.
  EXPECT_TRUE(looks_like_web_page("/downloads/page.HTML", "application/octet-stream"));
  EXPECT_FALSE(looks_like_web_page("/downloads/page.html.zip", "application/octet-stream"));
  EXPECT_FALSE(looks_like_web_page("/downloads/.html", std::nullopt));
  EXPECT_TRUE(looks_like_web_page("/downloads/file.bin", "text/html"));
  EXPECT_TRUE(looks_like_web_page("index.shtml", std::nullopt));
}

// The status and the header must both match. The value is compared whole and without regard to
// case, so "challenges" is refused.
TEST(BotCheck, OnlyAChallengedForbidden) {
  EXPECT_TRUE(is_bot_check(403, {{"cf-mitigated", "Challenge"}}));
  EXPECT_FALSE(is_bot_check(503, {{"cf-mitigated", "challenge"}}));
  EXPECT_FALSE(is_bot_check(403, {{"cf-mitigated", "challenges"}}));
  EXPECT_FALSE(is_bot_check(403, {}));
}

TEST(RetryAfter, SecondsAndDates) {
  // A fixed clock makes the waits read from dates exact.
  auto now = std::chrono::system_clock::from_time_t(784111777); // Sun, 06 Nov 1994 08:49:37 GMT
  auto of = [&](const char* value) { return retry_after(http::HeaderMap{{"Retry-After", value}}, now); };
  EXPECT_EQ(of("120"), std::chrono::nanoseconds(120s));
  EXPECT_EQ(of(" 7\t"), std::chrono::nanoseconds(7s));
  // Digits with a "+" before them at most: anything else is no wait the
  // server asked for.
  EXPECT_EQ(of("+5"), std::chrono::nanoseconds(5s));
  // The last text has more digits than 64 bits can hold; it must be refused, not wrapped round or
  // cut to a largest wait.
  for (const char* bad :
       {"-5", "1.5", "", "+", "++5", "+-5", "1e3", "0x10", "12a", "99999999999999999999999"})
    EXPECT_EQ(of(bad), std::nullopt) << bad;
  // The three date forms of HTTP name the same moment: 08:50:37 less 08:49:37 is 60 seconds.
  EXPECT_EQ(of("Sun, 06 Nov 1994 08:50:37 GMT"), std::chrono::nanoseconds(60s));
  EXPECT_EQ(of("Sunday, 06-Nov-94 08:50:37 GMT"), std::chrono::nanoseconds(60s));
  EXPECT_EQ(of("Sun Nov  6 08:50:37 1994"), std::chrono::nanoseconds(60s));
  // A date already past means a wait of zero, which differs from no wait given; a day that does
  // not exist, such as 31 February, gives none.
  EXPECT_EQ(of("Sun, 06 Nov 1994 08:48:37 GMT"), std::chrono::nanoseconds(0));
  EXPECT_EQ(of("Sun, 31 Feb 1994 08:48:37 GMT"), std::nullopt);
  EXPECT_EQ(of("tomorrow"), std::nullopt);
  EXPECT_EQ(retry_after({}), std::nullopt);
}

TEST(RefreshTarget, Instructions) {
  url::Url page = address("https://files.example/landing?id=1");
  auto identity = [](std::string_view text) { return std::string(text); };
  // The quotes are dropped and the relative address is resolved against the page, whose own query
  // does not survive.
  auto quoted = refresh_target("0; URL='/next'", page, identity);
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->delay, 0s);
  EXPECT_EQ(quoted->address.serialize(), "https://files.example/next");
  // A comma separates as well as a semicolon, "url=" may be left out and another host is accepted.
  // The 30 seconds asked for are cut to 10.
  auto capped = refresh_target("30, http://other.example/f", page, identity);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->delay, std::chrono::nanoseconds(10s));
  EXPECT_EQ(refresh_target("5 /next", page, identity), std::nullopt);
  // A refresh to the page's own address would only fetch the same page again, so it counts as no
  // target.
  EXPECT_EQ(refresh_target("1; url=https://files.example/landing?id=1", page, identity), std::nullopt);
  EXPECT_EQ(refresh_target("1; url=ftp://files.example/f", page, identity), std::nullopt);
  EXPECT_EQ(refresh_target("-1; url=/next", page, identity), std::nullopt);
  // Minus zero is still zero, so the sign alone does not refuse it as it does "-1".
  EXPECT_TRUE(refresh_target("-0; url=/next", page, identity));
  // The semicolon inside "&amp;" must not end the address. This decoder relies on finding that
  // entity: on a text without it, replace() would throw.
  auto decoded = refresh_target("1; url=/a?x=1&amp;y=2", page, [](std::string_view text) {
    std::string out(text);
    out.replace(out.find("&amp;"), 5, "&");
    return out;
  });
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->address.serialize(), "https://files.example/a?x=1&y=2");
}

TEST(ContentRange, Reading) {
  auto of = [](const char* value) { return content_range(http::HeaderMap{{"Content-Range", value}}); };
  // Both ends are inclusive, so 0-99 covers 100 bytes and 5-5 a single one. A total of "*" reads
  // as unknown, not as zero.
  EXPECT_EQ(of("bytes 0-99/1000"), (ContentRange{0, 99, 1000}));
  EXPECT_EQ(of("bytes 0-99/*"), (ContentRange{0, 99, std::nullopt}));
  EXPECT_EQ(of("bytes 5-5/6"), (ContentRange{5, 5, 6}));
  EXPECT_EQ(of(" bytes 0-99/1000\t"), (ContentRange{0, 99, 1000}));
  EXPECT_EQ(of("Bytes 0-99/1000"), std::unexpected(BadRange{"Bytes 0-99/1000"}));
  EXPECT_EQ(of("bytes 0-99"), std::unexpected(BadRange{"bytes 0-99"}));
  EXPECT_EQ(of("bytes -5-9/10"), std::unexpected(BadRange{"bytes -5-9/10"}));
  EXPECT_EQ(of("bytes 0-99/18446744073709551616"),
            std::unexpected(BadRange{"bytes 0-99/18446744073709551616"}));
  // Never an empty text: the error's sentence would end in nothing.
  EXPECT_EQ(content_range({}),
            std::unexpected(BadRange{"a partial answer without a readable Content-Range"}));
  // An empty field and a missing one get different texts.
  EXPECT_EQ(of(""), std::unexpected(BadRange{"an empty Content-Range"}));
}

TEST(ContentRange, EachNumberIsReadWithBlanksAroundItAndAPlusBeforeIt) {
  const std::pair<const char*, ContentRange> cases[] = {
      {"bytes +5-9/10", {5, 9, 10}},  {"bytes 0-+9/10", {0, 9, 10}}, {"bytes 0-9/+10", {0, 9, 10}},
      {"bytes  0-9/10", {0, 9, 10}},  {"bytes 0 -9/10", {0, 9, 10}}, {"bytes 0- 9/10", {0, 9, 10}},
      {"bytes 0-9/ 10", {0, 9, 10}},  {"bytes 0-9 /10", {0, 9, 10}}, {"bytes 0-9/ *", {0, 9, std::nullopt}},
      {"bytes \t1-2\t/3", {1, 2, 3}},
  };
  // All spellings must give the same plain numbers, with no trace of the blanks or the plus sign.
  for (const auto& [text, range] : cases)
    EXPECT_EQ(content_range(http::HeaderMap{{"Content-Range", text}}), range) << text;
}

TEST(ContentRange, RefusesAnythingButPlainNumbersOfARangeInsideTheFile) {
  const char* cases[] = {
      "Bytes 0-99/1000",                 // the unit in another case
      "bytes 0-99",                      // no total
      "bytes -5-9/10",                   // a minus sign
      "bytes 0--9/10",                   // in the last byte
      "bytes ++5-9/10",                  // two plus signs
      "bytes + 5-9/10",                  // a plus sign alone before a blank
      "bytes 0-9/+",                     // a plus sign for the total
      "bytes 0-99/18446744073709551616", // a total past 64 bits
      "bytes 0-99/1e3",                  // an exponent
      "bytes 0x0-9/10",                  // hexadecimal
      "bytes 0-9/10a",                   // junk after the total
      "bytes 0 1-9/10",                  // white space inside a number
      "bytes 9-0/10",                    // the last byte before the first
      "bytes 0-10/10",                   // the last byte past the end
  };
  // The error holds the refused text exactly as it was given.
  for (const char* text : cases)
    EXPECT_EQ(content_range(http::HeaderMap{{"Content-Range", text}}), std::unexpected(BadRange{text}))
        << text;
}

} // namespace
} // namespace tov::download
