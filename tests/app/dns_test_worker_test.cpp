// The DNS test worker against an injected system resolver and a closed
// port on 127.0.0.1: the answer line, an empty answer, and failures.

#include "app/options/dns_test.hpp"

#include <gtest/gtest.h>

#include "app_support.hpp"
#include "i18n/number.hpp"

namespace tov::app::test {
namespace {

using namespace std::chrono_literals;

// The time is cut to whole milliseconds, not rounded: 1999600us is 1999.6 ms and must read 1999,
// written the way i18n::format_count writes it. An empty address list leaves the line ending after
// the colon, and of two addresses just the first is named.
TEST(DnsTestLine, WholeMillisecondsAndFirstAddress) {
  EXPECT_EQ(dns_test_line(1999600us, {}), "Answered in " + i18n::format_count(1999) + " ms: ");
  EXPECT_EQ(
      dns_test_line(23ms, {boost::asio::ip::make_address("127.0.0.1"), boost::asio::ip::make_address("::1")}),
      "Answered in 23 ms: 127.0.0.1");
}

class DnsTestWorker : public AppTest {};

TEST_F(DnsTestWorker, AnswersThroughItsSlot) {
  using Answer = std::expected<std::vector<dns::IpAddress>, std::string>;
  struct Case {
    const char* name;
    dns::DnsChoice choice;
    // What the injected resolver returns. The unreachable server's case gives it an empty answer,
    // which on its own counts as a success, so the expected failure shows that the result came
    // from the chosen server.
    Answer system_answer;
    bool succeeded;
    std::string text_end; // the answer ends with it
  } cases[] = {
      {"answered",
       {.kind = dns::DnsChoice::System{}},
       Answer{{boost::asio::ip::make_address("127.0.0.1")}},
       true,
       " ms: 127.0.0.1"},
      {"no address", {.kind = dns::DnsChoice::System{}}, Answer{}, true, " ms: "},
      {"system fails",
       {.kind = dns::DnsChoice::System{}},
       std::unexpected("Name or service not known"),
       false,
       ""},
      {"server unreachable",
       {.kind = dns::DnsChoice::Plain{{dns::SocketAddress(boost::asio::ip::make_address("127.0.0.1"), 1)}},
        .label = "test servers"},
       Answer{},
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto slot = new_result_slot<DnsTestAnswer>();
    int repaints = 0;
    dns::Services services;
    services.system_resolver = [&](const std::string&, std::uint16_t) { return c.system_answer; };
    dns_test(
        c.choice, slot, [&] { ++repaints; }, services, "example.test");
    // Taken right after the call with no wait, so dns_test has to fill the slot before it returns.
    auto answer = slot.take();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->succeeded, c.succeeded) << answer->text;
    EXPECT_FALSE(answer->text.empty());
    EXPECT_TRUE(answer->text.ends_with(c.text_end)) << answer->text;
    // One repaint for each answer, failures included.
    EXPECT_EQ(repaints, 1);
  }
}

} // namespace
} // namespace tov::app::test
