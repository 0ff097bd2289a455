/*
 * Puts the variable through a table of values in the test's own process, calling
 * forget_gnutls_skip after each and comparing what is left.
 */
#include "cli/console_mode.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr const char* k_variable = "GNUTLS_NO_IMPLICIT_INIT";

// Keeps unset (nullopt) apart from set but empty, and copies the text because a later setenv may
// invalidate getenv's pointer.
std::optional<std::string> variable() {
  const char* value = std::getenv(k_variable);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The launcher's own value goes, so that nothing the console starts inherits
// it; any other value is the user's and stays.
TEST(ConsoleStart, ForgetsOnlyTheLaunchersGnutlsValue) {
  struct Case {
    std::optional<std::string> set;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"1 (tolvane-cli)", std::nullopt},
      {"1", "1"},
      {"0", "0"},
      {"", ""},
      {"1 (tolvane-cli) ", "1 (tolvane-cli) "},
      {std::nullopt, std::nullopt},
  };
  const std::optional<std::string> before = variable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.value_or("(unset)"));
    if (c.set)
      ::setenv(k_variable, c.set->c_str(), 1);
    else
      ::unsetenv(k_variable);
    tov::cli::forget_gnutls_skip();
    // Not an ASSERT: a failed case must still reach the restoring below.
    EXPECT_EQ(variable(), c.after);
  }
  if (before)
    ::setenv(k_variable, before->c_str(), 1);
  else
    ::unsetenv(k_variable);
}

} // namespace
