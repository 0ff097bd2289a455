#pragma once
// Started with the desktop session and hidden, the program waits for the
// notification area: the desktop's panel may come up after it. Once the
// icon is seen the window stays hidden; 30 seconds without one (counted
// from the icon's creation, or from the start when there is no icon) and it
// shows minimized on the taskbar instead, so it is never out of reach.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tov::app {

struct SessionWait {
  using Clock = std::chrono::steady_clock;
  // Set while the wait runs: when the program started.
  std::optional<Clock::time_point> started;
  // The first look that found an icon, and the last look.
  std::optional<Clock::time_point> icon_since;
  std::optional<Clock::time_point> last_check;
};

inline constexpr std::chrono::seconds k_session_wait{30};

enum class SessionWaitOutcome : std::uint8_t { waiting, in_tray, gave_up };

struct SessionWaitStep {
  SessionWaitOutcome outcome = SessionWaitOutcome::waiting;
  std::chrono::milliseconds since_start{0}; // for in_tray and gave_up
};

// One look, at most once a second while `wait.started` is set: `has_icon`
// is whether the icon object exists, `visible` whether the desktop shows
// it (asked only when there is one). An outcome other than waiting ends the
// wait (`started` is cleared).
SessionWaitStep session_wait_step(SessionWait& wait, SessionWait::Clock::time_point now, bool has_icon,
                                  const std::function<bool()>& visible);

} // namespace tov::app
