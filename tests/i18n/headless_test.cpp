/*
 * Runs option over a table of argument lists and environment values and checks which of the two
 * sources supplies the result. The first flag found with a value decides, even when that value
 * counts as none. The environment is consulted when the flag is missing or has nothing after it.
 * Each row carries both inputs, the expected answer and the label printed on failure.
 */
#include "i18n/headless.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"

namespace tov::headless {
namespace {

constexpr const char* env_name = "TOV_TEST_HEADLESS_OPTION";

struct OptionCase {
  const char* label;
  std::vector<std::string> args;
  const char* name;
  std::optional<std::string> env; // unset when none
  // None stands both for a value that was found but is blank and for a value found nowhere, so the
  // label is what tells such rows apart.
  std::optional<std::string> expected;
};

TEST(HeadlessOption, CommandLineFirstThenEnvironment) {
  const OptionCase cases[] = {
      {"separate value", {"tolvane", "--headless", "--port", "8463"}, "port", "1", "8463"},
      {"joined value", {"--port=8463"}, "port", "1", "8463"},
      {"first of joined and separate wins", {"--port=1", "--port", "2"}, "port", {}, "1"},
      {"first of separate and joined wins", {"--port", "2", "--port=1"}, "port", {}, "2"},
      {"flag last falls back to the environment", {"--data"}, "data", "/env/data", "/env/data"},
      {"flag last without environment", {"--data"}, "data", {}, {}},
      {"next argument taken whatever it looks like", {"--data", "--port", "1"}, "data", {}, "--port"},
      {"joined form taken as the next argument", {"--port", "--port=3"}, "port", {}, "--port=3"},
      {"empty joined value is none, no fallback", {"--port="}, "port", "9", {}},
      {"empty separate value is none, no fallback", {"--port", ""}, "port", "9", {}},
      {"blank value is none", {"--port=  \t"}, "port", "9", {}},
      {"unicode white space is blank", {"--port=\u00A0\u3000"}, "port", "9", {}},
      {"zero width space is not white space", {"--port=\u200B"}, "port", {}, "\u200B"},
      {"surrounding spaces kept", {"--port", "  8463 "}, "port", {}, "  8463 "},
      {"longer option name does not match", {"--portx=1"}, "port", {}, {}},
      {"case matters", {"--PORT=1"}, "port", {}, {}},
      {"single dash does not match", {"-port=1"}, "port", {}, {}},
      {"environment alone", {"tolvane"}, "hosts", "a b", "a b"},
      {"environment blank", {}, "hosts", " \n", {}},
      {"environment empty", {}, "hosts", "", {}},
      {"environment not utf-8 counts as absent", {}, "hosts", "ab\xFF", {}},
      {"nothing anywhere", {}, "listen", {}, {}},
  };
  for (const OptionCase& c : cases) {
    // option looks the variable up by name during the call, so the guard has to exist first and
    // stay alive until the comparison is done.
    const tov::test::EnvGuard env(env_name, c.env);
    EXPECT_EQ(option(c.args, c.name, env_name), c.expected) << c.label;
  }
}

} // namespace
} // namespace tov::headless
