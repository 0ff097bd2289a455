// Identifying the server behind an answer, and the report snapshots read.

#include <chrono>

#include <gtest/gtest.h>

#include "engine/net/server.hpp"

namespace tov::server {
namespace {

using namespace std::chrono_literals;

// Feeds hand-made answers to identify_server and reads the result from the cell, either raw
// through copy or as the report of server_info. A cell gathers facts over several answers, so the
// later tests check which facts stay, which are replaced and how the report is worked out from
// them. An answer takes its address by pointer, which is why these two live as long as the tests.
const url::Url k_https = *url::Url::parse("https://example.com/f");
const url::Url k_http = *url::Url::parse("http://example.com/f");

struct ProviderCase {
  // Also used as the name of the generated test, so it has to be unique and hold no spaces.
  const char* name;
  std::vector<HeaderPair> headers;
  // Empty when no row matches and the server stays unnamed.
  std::optional<std::string_view> provider;
};

class Provider : public testing::TestWithParam<ProviderCase> {};

TEST_P(Provider, FirstMatchingRowDecides) {
  auto cell = new_server_cell();
  identify_server(*cell, Answer{std::nullopt, &k_https, GetParam().headers});
  EXPECT_EQ(cell->copy().provider, GetParam().provider);
}

// The order of the table decides, not that of the headers: the CloudFront field comes first in the
// first row, yet Cloudflare wins. Rows that look for text ignore case and reject a value with
// non-ASCII bytes, while rows that look for a field's presence accept any value, even a lone 0xff.
INSTANTIATE_TEST_SUITE_P(
    Rows, Provider,
    testing::Values(
        ProviderCase{"cf_before_cloudfront", {{"X-Amz-Cf-Id", "x"}, {"CF-RAY", "1"}}, "Cloudflare"},
        ProviderCase{"akamai_any_case", {{"Server", "AkAmAiGHost"}}, "Akamai"},
        ProviderCase{"gws", {{"server", "gws"}}, "Google"},
        ProviderCase{"non_ascii_never_contains", {{"server", "cloudflare\xc3\xa9"}}, std::nullopt},
        ProviderCase{"presence_ignores_value", {{"cf-ray", "\xff"}}, "Cloudflare"},
        ProviderCase{"fastly", {{"x-served-by", "cache-fra123"}}, "Fastly"},
        ProviderCase{"bunny", {{"CDN-RequestId", "1"}}, "Bunny CDN"},
        ProviderCase{"azure", {{"x-msedge-ref", "1"}}, "Azure Front Door"},
        ProviderCase{"via_cloudfront", {{"via", "1.1 abc.cloudfront.net (CloudFront)"}}, "Amazon CloudFront"},
        ProviderCase{"none", {{"server", "nginx"}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(IdentifyServer, KeepsAnEarlierProviderAndAddress) {
  auto cell = new_server_cell();
  std::vector<HeaderPair> cf = {{"cf-ray", "1"}};
  auto ip = boost::asio::ip::make_address("127.0.0.1");
  identify_server(*cell, Answer{ip, &k_https, cf});
  // This answer has no address and no headers, so it must not erase what the first one found. The
  // scheme does follow the latest answer, and secure becomes false.
  identify_server(*cell, Answer{std::nullopt, &k_http, {}});
  auto f = cell->copy();
  EXPECT_EQ(f.provider, "Cloudflare");
  EXPECT_EQ(f.address, ip);
  EXPECT_FALSE(f.secure);
  EXPECT_FALSE(f.reserved);
}

TEST(ServerInfo, RoundTripTimeAndAbsence) {
  auto cell = new_server_cell();
  cell->set_proxied(true);
  EXPECT_EQ(server_info(*cell), std::nullopt); // only proxied: nothing to report

  identify_server(*cell, Answer{std::nullopt, &k_https, {}});
  cell->note_connect_time(30ms);
  cell->note_connect_time(40ms); // the shortest is kept
  // Over https the connect time covers the TCP and the TLS handshake and counts as two round
  // trips: 30 ms gives 15 ms.
  EXPECT_EQ(server_info(*cell)->rtt, 15ms);
  EXPECT_TRUE(server_info(*cell)->proxied);

  identify_server(*cell, Answer{std::nullopt, &k_http, {}});
  // The same 30 ms now counts as one trip, because the latest answer came over plain http.
  EXPECT_EQ(server_info(*cell)->rtt, 30ms);

  auto tiny = new_server_cell();
  identify_server(*tiny, Answer{std::nullopt, &k_https, {}});
  tiny->note_connect_time(1ns);
  // Halving 1 ns in whole nanoseconds gives 0, which is still a reported value and not an absent
  // one.
  EXPECT_EQ(server_info(*tiny)->rtt, 0ns);

  auto address_only = new_server_cell();
  identify_server(*address_only, Answer{boost::asio::ip::make_address("::1"), &k_https, {}});
  auto report = server_info(*address_only);
  ASSERT_TRUE(report);
  // An address alone is enough for a report; without a connect time the round trip stays empty.
  EXPECT_FALSE(report->rtt);
  EXPECT_EQ(report->ip, boost::asio::ip::make_address("::1"));
}

} // namespace
} // namespace tov::server
