// The options of a start without a window: a switch, its "=" form, or the
// environment variable, and the ports they may name.
#include "app/shell/headless.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"

namespace tov::headless {
namespace {

// Puts tables of cases through option, which finds a setting's text in the arguments or the
// environment, and parse_port, which turns such text into a port. option hands the text on as it
// stands, so " +8080 " arrives with its blanks and plus, and parse_port is the one to strip them.
TEST(HeadlessOption, TheFirstSwitchWinsAndOnlyNoSwitchReadsTheVariable) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* variable; // nullptr: unset
    std::optional<std::string> value;
  };
  // Where the variable holds 9000, the result tells whether it was read: "--port=" is a switch
  // without a value and gives none, while a bare --port at the end counts as no switch and gives
  // 9000.
  const Case cases[] = {
      {"a switch and its value", {"--headless", "--port", "9001"}, "9000", "9001"},
      {"the = form", {"--port=9001"}, "9000", "9001"},
      {"the first of two", {"--port=1", "--port", "2"}, nullptr, "1"},
      {"the value is whatever follows", {"--port", "--headless"}, nullptr, "--headless"},
      {"kept untrimmed", {"--port", " +8080 "}, nullptr, " +8080 "},
      {"last in the line: the variable", {"--headless", "--port"}, "9000", "9000"},
      {"nothing after =: none, no variable", {"--port="}, "9000", std::nullopt},
      {"a blank value: none, no variable", {"--port", "  "}, "9000", std::nullopt},
      {"no switch: the variable", {"--headless"}, "9000", "9000"},
      {"a blank variable", {}, " \t", std::nullopt},
      {"a variable that is no text", {}, "90\xff", std::nullopt},
      {"letter case counts", {"--PORT", "1"}, nullptr, std::nullopt},
      {"a longer name is another switch", {"--ports=1"}, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // Lives for one pass, so each row sets its own variable.
    const tov::test::EnvGuard port("TOV_TEST_HEADLESS_PORT", c.variable);
    EXPECT_EQ(option(c.args, "port", "TOV_TEST_HEADLESS_PORT"), c.value) << c.what;
  }
}

TEST(HeadlessOption, APortIsANonZeroSixteenBitNumberWithOneLeadingPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  };
  // 65535 is the largest sixteen-bit number; 65536 has to be refused, not wrapped to 0. A stray
  // character spoils the whole text: "1 2" is not read as 1.
  const Case cases[] = {
      {"8080", 8080},          {" +8080 ", 8080},     {"65535", 65535},      {"0", std::nullopt},
      {"65536", std::nullopt}, {"-5", std::nullopt},  {"abc", std::nullopt}, {"++1", std::nullopt},
      {"", std::nullopt},      {"1 2", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_port(c.text), c.port) << c.text;
}

} // namespace
} // namespace tov::headless
