#pragma once
// The request budget of each service over a sliding minute, and the block
// after a service asked to slow down.
//
// Threads: any; the lock is held only for the bookkeeping.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

namespace tov::debrid {

class Pacing {
public:
  using Clock = std::chrono::steady_clock;

  struct Go {};
  struct WaitFor {
    Clock::duration wait;
  };
  struct Blocked {
    Clock::duration left;
  };
  using Verdict = std::variant<Go, WaitFor, Blocked>;

  // May a request to `service` (budget: `per_minute`) go out now? Go counts it.
  Verdict ask(int service, std::size_t per_minute, Clock::time_point now);
  // Blocks the service until `until` (replacing an earlier block).
  void block(int service, Clock::time_point until);

private:
  struct Pace {
    std::deque<Clock::time_point> sent;
    std::optional<Clock::time_point> blocked_until;
  };
  std::mutex lock_;
  std::map<int, Pace> paces_;
};

} // namespace tov::debrid
