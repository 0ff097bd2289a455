/*
 * Checks a byte rate limiter that takes the bytes at once and tells the caller how long to wait,
 * on a fake clock, so that the expected waits are exact and nothing sleeps. A take refills tokens
 * for the time passed, caps the balance at one second's worth and subtracts the bytes; a negative
 * balance is a debt, and the wait is that debt divided by the rate. A rate of 0 gives no wait and
 * leaves the balance alone. Later tests run several limiters in a small event simulation and
 * several threads on one limiter.
 */
#include "engine/core/limiter.hpp"

#include <chrono>
#include <cstdint>
#include <queue>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fake_clock.hpp"

namespace tov::limiter {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct PaceCase {
  const char* name;
  std::uint64_t rate;
  nanoseconds idle; // after creation, before the take
  std::uint64_t bytes;
  nanoseconds wait;
};

class LimiterPace : public testing::TestWithParam<PaceCase> {};

TEST_P(LimiterPace, WaitPaysBackTheDebtAtTheRate) {
  const auto& c = GetParam();
  test::FakeClock clock;
  Limiter limiter(c.rate, clock);
  clock.advance(c.idle);
  EXPECT_EQ(take(limiter, c.bytes), c.wait);
  EXPECT_EQ(limiter.passed(), c.bytes);
}

// The wait is rounded up to a whole nanosecond: one byte at 3 bytes a second is 333,333,333.3 ns
// and gives 333,333,334.
INSTANTIATE_TEST_SUITE_P(Cases, LimiterPace,
                         testing::Values(PaceCase{"unlimited", 0, 0s, 1'000'000'000, 0ns},
                                         PaceCase{"fresh_bucket_is_empty", 1000, 0s, 500, 500ms},
                                         // Idleness refills at most one second's worth.
                                         PaceCase{"idle_refill_capped", 1000, 10s, 1500, 500ms},
                                         PaceCase{"full_bucket_large_piece", 1000, 10s, 5000, 4s},
                                         PaceCase{"partly_refilled", 1000, 250ms, 250, 0ns},
                                         PaceCase{"within_one_second", 1000, 1s, 1000, 0ns},
                                         PaceCase{"fraction_of_a_byte", 3, 0s, 1, 333'333'334ns}),
                         [](const auto& info) { return info.param.name; });

TEST(Limiter, DebtCarriesOverToTheNextTaker) {
  test::FakeClock clock;
  Limiter limiter(1000, clock);
  EXPECT_EQ(take(limiter, 5000), 5s);
  EXPECT_EQ(take(limiter, 1000), 6s) << "one more second behind the first";
  // Six seconds bring 6000 tokens against a debt of 6000. The cap limits the balance after the
  // refill, not the refill itself; otherwise 5000 bytes would still be owed.
  clock.advance(6s);
  EXPECT_EQ(take(limiter, 0), 0ns);
  EXPECT_EQ(limiter.passed(), 6000u);
}

TEST(Limiter, UnlimitedTakesLeaveTheRefillInstantAlone) {
  test::FakeClock clock;
  Limiter limiter(0, clock);
  clock.advance(300ms);
  // If this take moved the refill instant, only the 200 ms after it would count: 200 tokens, a
  // debt of 400 and a wait of 400 ms.
  EXPECT_EQ(take(limiter, 100), 0ns);
  limiter.set_rate(1000);
  clock.advance(200ms);
  // Refilled from creation, 0.5 s ago: 500 tokens.
  EXPECT_EQ(take(limiter, 600), 100ms);
}

TEST(Limiter, RaisedRateRefillsFromTheLastTakeCappedAtOneSecond) {
  test::FakeClock clock;
  Limiter limiter(0, clock);
  clock.advance(1h);
  limiter.set_rate(2000);
  EXPECT_EQ(take(limiter, 3000), 500ms);
}

TEST(Limiter, RateChangeKeepsTheTokensButCapsThemAtTheNewRate) {
  test::FakeClock clock;
  Limiter limiter(1000, clock);
  clock.advance(1s);
  EXPECT_EQ(take(limiter, 0), 0ns); // 1000 tokens now
  limiter.set_rate(500);
  // The 1000 tokens are cut to 500, so 800 bytes leave a debt of 300, paid in 600 ms.
  EXPECT_EQ(take(limiter, 800), 600ms);
  limiter.set_rate(0);
  EXPECT_EQ(take(limiter, 1'000'000), 0ns);
  limiter.set_rate(500);
  // The debt of 300 bytes is still there.
  EXPECT_EQ(take(limiter, 0), 600ms);
}

TEST(Limiter, RefundGivesTokensBackAndNeverTakesPassedBelowZero) {
  test::FakeClock clock;
  Limiter limiter(1000, clock);
  EXPECT_EQ(take(limiter, 1500), 1500ms);
  refund(limiter, 1000);
  EXPECT_EQ(limiter.passed(), 500u);
  EXPECT_EQ(take(limiter, 0), 500ms);
  refund(limiter, 10'000);
  EXPECT_EQ(limiter.passed(), 0u);
  // Refunds are not capped; the next take caps after its refill.
  EXPECT_EQ(take(limiter, 1000), 0ns);
  // Without the cap in the take before, 8500 tokens would be left and this wait would be zero.
  EXPECT_EQ(take(limiter, 1000), 1s);
}

TEST(Limiter, RefundWithoutALimitOnlyLowersTheCount) {
  test::FakeClock clock;
  Limiter limiter(0, clock);
  (void)take(limiter, 700);
  refund(limiter, 200);
  EXPECT_EQ(limiter.passed(), 500u);
  limiter.set_rate(1000);
  EXPECT_EQ(take(limiter, 100), 100ms) << "the refund added no tokens";
}

TEST(Limiter, HugeDebtGivesALongWaitNotAnOverflow) {
  test::FakeClock clock;
  Limiter limiter(1, clock);
  // At one byte a second this debt is 2^63 seconds, while a signed 64-bit count of nanoseconds
  // ends near 292 years, so the wait has to be clamped.
  nanoseconds wait = take(limiter, std::uint64_t{1} << 63);
  EXPECT_GT(wait, std::chrono::hours(24 * 365 * 100));
  // Still a deadline a timer can hold.
  EXPECT_LE(wait, nanoseconds::max() / 2);
}

// The debt is the time left times the old rate: 4 s at 1000 is 4000 bytes, which take 2 s at 2000.
TEST(Limiter, RetimePaysTheSameDebtAtTheNewRate) {
  struct Case {
    nanoseconds left;
    std::uint64_t from, to;
    nanoseconds expected;
  };
  const Case cases[] = {
      {4s, 1000, 2000, 2s},
      {4s, 1000, 500, 8s},
      {4s, 1000, 0, 0ns},
      {4s, 1000, 1000, 4s},
      {0ns, 1000, 1, 0ns},
      {-1s, 1000, 1, 0ns},
      {nanoseconds::max() / 2, 1'000'000, 1, nanoseconds::max() / 2}, // clamped, no overflow
  };
  for (const auto& c : cases)
    EXPECT_EQ(retime(c.left, c.from, c.to), c.expected) << c.left.count() << " " << c.from << "->" << c.to;
}

// Jobs pass each piece through their own limiter and then the shared one,
// waiting after each, as the connection workers do. Simulated on the fake
// clock: every job is a sequence of (take own, wait, take shared, wait).
struct Job {
  std::uint64_t own_rate;
  std::uint64_t bytes = 0;
};

// Handles one step of one job at a time, earliest first, and returns the bytes each job took from
// the shared limiter before the horizon. The shared rate and the piece must not be 0, or jobs
// without a limit of their own would stay at one instant and the loop would not end.
std::vector<std::uint64_t> run_jobs(std::vector<std::uint64_t> own_rates, std::uint64_t shared_rate,
                                    std::uint64_t piece, nanoseconds horizon) {
  test::FakeClock clock;
  Limiter shared(shared_rate, clock);
  std::vector<std::unique_ptr<Limiter>> own;
  for (auto rate : own_rates)
    own.push_back(std::make_unique<Limiter>(rate, clock));
  std::vector<std::uint64_t> bytes(own_rates.size(), 0);

  // (ready at, job, next step: 0 = own limiter, 1 = shared limiter)
  using Event = std::tuple<clock::Instant, std::size_t, int>;
  std::priority_queue<Event, std::vector<Event>, std::greater<>> events;
  for (std::size_t j = 0; j < own.size(); ++j)
    events.emplace(clock.now(), j, 0);
  const clock::Instant end = clock.now() + horizon;
  while (!events.empty()) {
    auto [at, job, step] = events.top();
    events.pop();
    if (at >= end)
      break;
    clock.advance(at - clock.now());
    if (step == 0) {
      events.emplace(at + take(*own[job], piece), job, 1);
    } else {
      // Counted at the take, before its wait has passed, which is one reason the tests allow a
      // margin.
      bytes[job] += piece;
      events.emplace(at + take(shared, piece), job, 0);
    }
  }
  return bytes;
}

TEST(Limiter, SharedBucketSplitsItsRateBetweenJobs) {
  auto bytes = run_jobs({0, 0}, 1000, 50, 60s);
  std::uint64_t total = bytes[0] + bytes[1];
  EXPECT_NEAR(static_cast<double>(total), 60'000.0, 200.0);
  EXPECT_NEAR(static_cast<double>(bytes[0]), 30'000.0, 1'000.0);
  EXPECT_NEAR(static_cast<double>(bytes[1]), 30'000.0, 1'000.0);
}

TEST(Limiter, JobLimitBelowItsShareLeavesTheRestToTheOther) {
  // Waiting for the shared limiter also refills the job's own one, so the two waits overlap and
  // the job still reaches 300 bytes a second, 18,000 in 60 s.
  auto bytes = run_jobs({300, 0}, 1000, 50, 60s);
  EXPECT_NEAR(static_cast<double>(bytes[0]), 18'000.0, 500.0);
  EXPECT_NEAR(static_cast<double>(bytes[1]), 42'000.0, 1'000.0);
}

TEST(Limiter, ConcurrentTakersAndRefundsKeepTheCount) {
  test::FakeClock clock;
  Limiter limiter(1'000'000, clock);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        (void)take(limiter, 100);
        // The refund follows a larger take by the same thread, so the count is not cut at zero,
        // which would make the total depend on timing.
        if (i % 4 == 0)
          refund(limiter, 40);
        if (t == 0 && i % 100 == 0)
          limiter.set_rate(limiter.rate() == 0 ? 1'000'000 : 0);
        if (t == 1)
          clock.advance(1ms);
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(limiter.passed(), 8u * 2000u * 100u - 8u * 500u * 40u);
}

} // namespace
} // namespace tov::limiter
