/*
 * Each look moves the wait towards one of two ends, in_tray or gave_up; either one clears
 * `started`, so later calls return the default step at once.
 */
#include "app/core/desktop/session_wait.hpp"

namespace tov::app {

SessionWaitStep session_wait_step(SessionWait& wait, SessionWait::Clock::time_point now, bool has_icon,
                                  const std::function<bool()>& visible) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  if (!wait.started)
    return {};
  if (wait.last_check && now - *wait.last_check < seconds(1))
    return {};
  wait.last_check = now;
  if (has_icon && !wait.icon_since)
    wait.icon_since = now;
  const auto since_start = duration_cast<milliseconds>(now - *wait.started);
  SessionWaitOutcome outcome = SessionWaitOutcome::waiting;
  // An icon restarts the count: one first seen at 20 s gives up at 50 s, not 30 s. The cast drops
  // fractions, so 29.9 s still waits.
  if (wait.icon_since) {
    if (visible())
      outcome = SessionWaitOutcome::in_tray;
    else if (duration_cast<seconds>(now - *wait.icon_since) >= k_session_wait)
      outcome = SessionWaitOutcome::gave_up;
  } else if (duration_cast<seconds>(now - *wait.started) >= k_session_wait) {
    outcome = SessionWaitOutcome::gave_up;
  }
  // since_start was taken from `started` above, so the reset has to come after it.
  if (outcome != SessionWaitOutcome::waiting)
    wait.started.reset();
  return {outcome, outcome == SessionWaitOutcome::waiting ? milliseconds(0) : since_start};
}

} // namespace tov::app
