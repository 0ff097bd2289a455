/*
 * Checks `retry_delay` against a table of rows, each giving a base, an attempt number, an error
 * and the wait expected for them. Small builders make the errors, with or without a wait named by
 * the other side, and one parameterised test runs each row through default settings with just the
 * base replaced. The rows follow two paths: a wait that counts replaces the doubling, even at
 * attempt 0, and is held to 300 s. Otherwise the wait doubles from the base and is held to 30 s.
 */
#include "engine/download/retry.hpp"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

namespace tov::download {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Carries no wait of its own, so the rows that use it take the doubling path.
const EngineError k_lost = EngineError::Net{NetKind::lost, {}};

EngineError throttled(std::optional<nanoseconds> retry_after) {
  return EngineError::Throttled{429, retry_after};
}

// A debrid service's refusal while it unlocks a link.
EngineError refused(ServiceFault::Kind kind, std::optional<nanoseconds> delay) {
  // The kind decides whether the delay counts: with 5 s at attempt 1, `too_many_requests` waits 5
  // s while `host_down` yields no wait.
  return EngineError::Refused{
      Refusal{Refusal::Kind::service, {}, "Real-Debrid", ServiceFault{kind, delay, {}}}};
}

struct RetryTimingCase {
  const char* name;
  nanoseconds base;
  std::uint32_t attempt;
  EngineError error;
  // None and 0 s are different results, and comparing optionals keeps them apart: attempt 1 yields
  // none, a zero base at attempt 5 yields 0 s.
  std::optional<nanoseconds> wait;
};

class RetryDelay : public testing::TestWithParam<RetryTimingCase> {};

TEST_P(RetryDelay, WaitFollowsTheServerOrDoublesWithinTheCaps) {
  const auto& c = GetParam();
  EngineSettings settings = default_settings();
  settings.retry_base = c.base;
  EXPECT_EQ(retry_delay(settings, c.attempt, c.error), c.wait);
}

// From attempt 2 the wait is base x 2^(attempt - 2): attempt 6 gives 16 s, attempt 7 would give 32
// s and is cut to 30 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryDelay,
    testing::Values(
        RetryTimingCase{"attempt0_at_once", 1s, 0, k_lost, std::nullopt},
        RetryTimingCase{"attempt1_at_once", 1s, 1, k_lost, std::nullopt},
        RetryTimingCase{"attempt2", 1s, 2, k_lost, 1s}, RetryTimingCase{"attempt3", 1s, 3, k_lost, 2s},
        RetryTimingCase{"attempt4", 1s, 4, k_lost, 4s}, RetryTimingCase{"attempt5", 1s, 5, k_lost, 8s},
        RetryTimingCase{"attempt6", 1s, 6, k_lost, 16s},
        RetryTimingCase{"attempt7_capped", 1s, 7, k_lost, 30s},
        RetryTimingCase{"attempt_max", 1s, 0xFFFFFFFF, k_lost, 30s},
        RetryTimingCase{"server_wait_at_attempt0", 1s, 0, throttled(120s), 120s},
        RetryTimingCase{"server_wait_capped", 1s, 0, throttled(3600s), 300s},
        RetryTimingCase{"server_wait_at_cap", 1s, 9, throttled(300s), 300s},
        RetryTimingCase{"server_wait_zero", 1s, 5, throttled(0s), 0s},
        RetryTimingCase{"throttled_without_wait_at_once", 1s, 1, throttled(std::nullopt), std::nullopt},
        RetryTimingCase{"throttled_without_wait_doubles", 1s, 4, throttled(std::nullopt), 4s},
        RetryTimingCase{"base_zero_gives_zero_not_none", 0s, 5, k_lost, 0s},
        // The exponent stops at 10: 20 ms x 1024.
        RetryTimingCase{"exponent_stops_at_ten", 20ms, 50, k_lost, 20480ms},
        RetryTimingCase{"huge_base_does_not_overflow", nanoseconds::max(), 12, k_lost, 30s},
        RetryTimingCase{"negative_base_is_zero", -5s, 4, k_lost, 0s},
        RetryTimingCase{"negative_server_wait_is_zero", 1s, 0, throttled(-1s), 0s},
        RetryTimingCase{"service_wait_at_attempt1", 1s, 1, refused(ServiceFault::Kind::too_many_requests, 5s),
                        5s},
        RetryTimingCase{"service_wait_capped", 1s, 3, refused(ServiceFault::Kind::too_many_requests, 3600s),
                        300s},
        RetryTimingCase{"service_without_wait_doubles", 1s, 3,
                        refused(ServiceFault::Kind::too_many_requests, std::nullopt), 2s},
        RetryTimingCase{"service_wait_only_for_too_many_requests", 1s, 1,
                        refused(ServiceFault::Kind::host_down, 5s), std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tov::download
