#pragma once
// While the main window is hidden in the notification area the program may
// sit idle for days: the memory its heap keeps for reuse is handed back to
// the system 2 seconds after the window is hidden, again 118 seconds later,
// then every 600 seconds for as long as it stays hidden. Showing the window
// ends the schedule.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tov::app {

struct MemoryTrim {
  using Clock = std::chrono::steady_clock;
  std::uint32_t count = 0; // trims since the window was hidden
  std::optional<Clock::time_point> next;
};

inline constexpr std::chrono::seconds k_first_trim{2};
inline constexpr std::chrono::seconds k_second_trim{118};
inline constexpr std::chrono::seconds k_later_trims{600};

// The window was hidden now: no trim done yet, the first one due soon.
void schedule_trims(MemoryTrim& trims, MemoryTrim::Clock::time_point now);

// Trims (`trim`) when one is due while the window is `hidden`, and sets the
// next one. The time until the next trim; none when nothing is scheduled
// (the window is shown, which also drops the schedule).
std::optional<std::chrono::milliseconds> trim_step(MemoryTrim& trims, bool hidden,
                                                   MemoryTrim::Clock::time_point now,
                                                   const std::function<void()>& trim);

} // namespace tov::app
