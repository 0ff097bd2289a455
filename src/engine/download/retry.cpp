/*
 * Picks the wait from what failed first and from the attempt number second: a wait the server or
 * service asked for returns early, so the doubling backoff applies only when the error carries
 * none.
 */
#include "engine/download/retry.hpp"

#include <algorithm>

namespace tov::download {
namespace {

constexpr std::uint32_t k_largest_exponent = 10;

} // namespace

std::optional<std::chrono::nanoseconds> retry_delay(const EngineSettings& settings, std::uint32_t attempt,
                                                    const EngineError& error) {
  using std::chrono::nanoseconds;
  if (const auto* throttled = error.get_if<EngineError::Throttled>(); throttled && throttled->retry_after)
    return std::clamp<nanoseconds>(*throttled->retry_after, nanoseconds::zero(), k_longest_requested_wait);
  if (const auto* refused = error.get_if<EngineError::Refused>();
      refused && refused->refusal.kind == Refusal::Kind::service &&
      refused->refusal.fault.kind == ServiceFault::Kind::too_many_requests && refused->refusal.fault.delay)
    return std::clamp<nanoseconds>(*refused->refusal.fault.delay, nanoseconds::zero(),
                                   k_longest_requested_wait);
  if (attempt <= 1)
    return std::nullopt;
  // Attempts 0 and 1 have returned, so the subtraction cannot wrap. Attempt 5 gives exponent 3: a
  // base of 500 ms waits 4 s.
  std::uint32_t exponent = std::min(attempt - 2, k_largest_exponent);
  // A negative base would mean "before now"; a huge one must not overflow
  // when doubled: anything doubling past the cap is the cap.
  nanoseconds base = std::max(settings.retry_base, nanoseconds::zero());
  nanoseconds cap = k_longest_backoff;
  // Shifting the cap down avoids multiplying first: at exponent 10 a base above 29,296,875 ns
  // yields the cap.
  if (base.count() > (cap.count() >> exponent))
    return cap;
  return base * (std::int64_t{1} << exponent);
}

} // namespace tov::download
