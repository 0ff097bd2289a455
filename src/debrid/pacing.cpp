/*
 * Keeps, under one lock, the send times of the last minute and the block of each service; ask
 * reads and updates both, block sets the latter.
 */
#include "debrid/pacing.hpp"

namespace tov::debrid {

Pacing::Verdict Pacing::ask(int service, std::size_t per_minute, Clock::time_point now) {
  constexpr auto window = std::chrono::seconds(60);
  std::lock_guard hold(lock_);
  Pace& pace = paces_[service];
  if (pace.blocked_until && *pace.blocked_until > now)
    return Blocked{*pace.blocked_until - now};
  while (!pace.sent.empty() && now - pace.sent.front() >= window)
    pace.sent.pop_front();
  if (pace.sent.size() < per_minute) {
    pace.sent.push_back(now);
    return Go{};
  }
  // The oldest request frees its place first: sent 45 s ago, it gives a wait of 15 s. Nothing is
  // counted here, so the caller has to ask again.
  return WaitFor{window - (now - pace.sent.front())};
}

void Pacing::block(int service, Clock::time_point until) {
  std::lock_guard hold(lock_);
  paces_[service].blocked_until = until;
}

} // namespace tov::debrid
