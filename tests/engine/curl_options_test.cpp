/*
 * Chains settings on one curl easy handle and checks that the first refusal is reported and that a
 * chain without refusals reports none.
 */
#include "engine/http/curl_options.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace tov::http {
namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

TEST(EasyOptions, TheFirstRefusedOptionIsNamedAndTheRestAreSkipped) {
  EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
  ASSERT_TRUE(easy);
  EasyOptions set_up(easy.get());
  // The unknown protocol is refused, and 999 is no HTTP version libcurl knows; were the chain to
  // go on after its first refusal, a second cause could be recorded and the count of one below
  // would fail.
  set_up.set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,no-such-protocol")
      .set(CURLOPT_HTTP_VERSION, 999L);
  auto result = set_up.result();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is_builder());
  ASSERT_EQ(result.error().causes().size(), 1u);
  EXPECT_EQ(result.error().causes()[0], std::string("libcurl refused CURLOPT_PROTOCOLS_STR: ") +
                                            curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
}

TEST(EasyOptions, AcceptedOptionsLeaveNoError) {
  EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
  ASSERT_TRUE(easy);
  EasyOptions set_up(easy.get());
  set_up.set(CURLOPT_URL, "http://127.0.0.1/")
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_NOBODY, 1L);
  EXPECT_TRUE(set_up.result());
}

} // namespace
} // namespace tov::http
