// The refresh instruction of a page's meta tags.

#include <gtest/gtest.h>

#include "engine/download/meta_refresh.hpp"
#include "http_fixture.hpp"

namespace tov::html {
namespace {

using namespace std::chrono_literals;

// Covers which tag is chosen, how its address is resolved against the page's own, and which delay
// is reported. A tag without an address is passed over: content "5" gives nothing, so the second
// tag with "1, /b" is used.
TEST(MetaRefresh, FirstUsableTagGivesTheTarget) {
  struct Case {
    std::string page;
    std::optional<std::string> target;
    // Rows that leave this out expect zero; it is not compared when no target is expected.
    std::chrono::nanoseconds delay{0};
  };
  // The row with a delay of 30 expects 10 s, so long delays are cut. The stray bytes around that
  // tag are not valid UTF-8 and must not hide it.
  const std::vector<Case> cases{
      {R"(<meta charset="utf-8"><meta http-equiv="refresh" content="2; url=/file">)", "http://site.test/file",
       2s},
      {R"(<META HTTP-EQUIV=" Refresh " CONTENT="0;URL='next.bin'">)", "http://site.test/dir/next.bin"},
      {R"(<meta http-equiv="refresh" content="5"><meta http-equiv="refresh" content="1, /b">)",
       "http://site.test/b", 1s},
      {R"(<meta http-equiv="refresh" content="0; url=/a?x=1&amp;y=2">)", "http://site.test/a?x=1&y=2"},
      {"\xff\xfe<meta http-equiv=refresh content=\"30;url=http://other.test/\">\xc3", "http://other.test/",
       10s},
      {R"(<meta http-equiv="refresh" content="0; url=/dir/page.html">)", std::nullopt}, // the page itself
      {R"(<meta http-equiv="refresh" content="0; url=ftp://site.test/f">)", std::nullopt},
      {R"(<meta name="refresh" content="0; url=/f"><metadata http-equiv="refresh" content="0;url=/g">)",
       std::nullopt},
      {"<html>no refresh here</html>", std::nullopt},
      // Quotes written as references are quotes; a quoted address ends at
      // its closing quote.
      {R"(<meta http-equiv="refresh" content="1; URL=&quot;/got.bin&quot;">)", "http://site.test/got.bin",
       1s},
      {R"(<meta http-equiv="refresh" content="0; url = &#39;/a b.bin&#39; trailing">)",
       "http://site.test/a%20b.bin"},
  };
  const auto page_address = http::test::address("http://site.test/dir/page.html");
  for (const auto& c : cases) {
    auto found = meta_refresh_url(c.page, page_address);
    // Stops the test on a mismatch, since the checks below read the target, which is empty in the
    // rows that expect no refresh.
    ASSERT_EQ(found.has_value(), c.target.has_value()) << c.page;
    if (found) {
      EXPECT_EQ(found->address.serialize(), *c.target) << c.page;
      EXPECT_EQ(found->delay, c.delay) << c.page;
    }
  }
}

} // namespace
} // namespace tov::html
