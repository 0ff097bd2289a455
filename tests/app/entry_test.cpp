/*
 * Checks how the program's arguments choose its mode, in two layers: read_cli_switch reads a
 * single argument, and choose_mode reads the whole list and returns one Mode with what that mode
 * needs. Both are run from tables that compare whole values, and no process is started. A
 * malformed switch is no error: it stays in the list as an ordinary argument and the later rules
 * decide.
 */
#include "app/shell/entry.hpp"

#include <gtest/gtest.h>

namespace {

using tov::entry::CliSwitch;
using tov::entry::CommandLineMode;
using tov::entry::ForgetSignInsMode;
using tov::entry::HeadlessMode;
using tov::entry::HelpMode;
using tov::entry::Mode;
using tov::entry::WindowMode;

TEST(CliSwitch, ReadsOnlyTheExactForms) {
  struct Case {
    const char* arg;
    // Two kinds of empty: std::nullopt means the argument is not this switch, while CliSwitch{} is
    // the switch without a number.
    std::optional<CliSwitch> expected;
  };
  // The number is an unsigned 32-bit value after at most one plus sign. The range check goes by
  // value, not by length: twenty digits with leading zeros still read as 4294967295, while
  // 4294967296 is one too many and must not wrap to 0.
  const Case cases[] = {
      {"--cli", CliSwitch{}},
      {"--cli=1234", CliSwitch{1234}},
      {"--cli=+1234", CliSwitch{1234}},
      {"--cli=0", CliSwitch{0}},
      {"--cli=007", CliSwitch{7}},
      {"--cli=4294967295", CliSwitch{4294967295U}},
      {"--cli=00000000004294967295", CliSwitch{4294967295U}},
      {"--cli=4294967296", std::nullopt},
      {"--cli=99999999999999999999999", std::nullopt},
      {"--cli=", std::nullopt},
      {"--cli=+", std::nullopt},
      {"--cli=++1", std::nullopt},
      {"--cli=-1", std::nullopt},
      {"--cli=12x", std::nullopt},
      {"--cli=12 ", std::nullopt},
      {"--cli= 12", std::nullopt},
      {"--cli:12", std::nullopt},
      {"--cli12", std::nullopt},
      {"--clip", std::nullopt},
      {"--CLI", std::nullopt},
      {"--Cli=1", std::nullopt},
      {"-cli", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(tov::entry::read_cli_switch(c.arg), c.expected);
  }
}

// The order is a valid --cli or --forget-sign-ins as first argument, then --help anywhere, then
// --headless anywhere, then the window. So --headless --help gives help, but --cli --help hands
// --help to the client.
TEST(ModeChoice, FirstMatchWins) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    // Command-line mode takes its switch out of the list; headless and window modes keep the full
    // list, switches included.
    Mode expected;
  };
  const Case cases[] = {
      {{}, WindowMode{}},
      {{"--cli"}, CommandLineMode{std::nullopt, {}}},
      {{"--cli=42", "get", "a b", "--json"}, CommandLineMode{42, {"get", "a b", "--json"}}},
      // The client sees --headless as one of its own arguments.
      {{"--cli=42", "--headless"}, CommandLineMode{42, {"--headless"}}},
      {{"--cli", "--forget-sign-ins"}, CommandLineMode{std::nullopt, {"--forget-sign-ins"}}},
      // Bytes that are not UTF-8 reach the client unchanged.
      {{"--cli=1", "\xff\xfe name"}, CommandLineMode{1, {"\xff\xfe name"}}},
      // Only as the first argument.
      {{"status", "--cli=42"}, WindowMode{{"status", "--cli=42"}}},
      {{"--CLI=42"}, WindowMode{{"--CLI=42"}}},
      {{"--cli=42x", "--headless"}, HeadlessMode{{"--cli=42x", "--headless"}}},
      {{"--cli=4294967296"}, WindowMode{{"--cli=4294967296"}}},
      {{"--forget-sign-ins"}, ForgetSignInsMode{}},
      {{"--forget-sign-ins", "--headless"}, ForgetSignInsMode{}},
      {{"--headless", "--forget-sign-ins"}, HeadlessMode{{"--headless", "--forget-sign-ins"}}},
      {{"x", "--forget-sign-ins"}, WindowMode{{"x", "--forget-sign-ins"}}},
      {{"--headless"}, HeadlessMode{{"--headless"}}},
      {{"--data", "/d", "--headless"}, HeadlessMode{{"--data", "/d", "--headless"}}},
      {{"--Headless"}, WindowMode{{"--Headless"}}},
      {{"--headless=1"}, WindowMode{{"--headless=1"}}},
      {{"magnet:?xt=urn:btih:0"}, WindowMode{{"magnet:?xt=urn:btih:0"}}},
      // Help anywhere, before the modes that open anything.
      {{"--help"}, HelpMode{}},
      {{"--data", "/d", "--help"}, HelpMode{}},
      {{"--headless", "--help"}, HelpMode{}},
      {{"--cli", "--help"}, CommandLineMode{std::nullopt, {"--help"}}},
      {{"--forget-sign-ins", "--help"}, ForgetSignInsMode{}},
      {{"--Help"}, WindowMode{{"--Help"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(tov::entry::choose_mode(c.args), c.expected);
  }
}

} // namespace
