#pragma once
// The automatic update check of the logic step: 5 seconds after the
// application object was made, then once a day while the program runs,
// while the setting `update_check` is on (off-screen test runs check only
// when TOV_UPDATE_FEED names a feed). A newer release is logged and handed
// to the update window; failures and "up to date" pass silently.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/help/update_check.hpp"

namespace tov::app {

struct App;

// The schedule's state in the application object.
struct UpdateSchedule {
  // When this run last started its automatic check (Unix seconds).
  std::optional<std::int64_t> last_check;
  // The running automatic check's slot.
  std::optional<help::CheckSlot> task;
  // The newer release it found while no window could show it.
  std::optional<help::UpdateInfo> found;
  // The wall clock of the schedule (Unix seconds); empty: the system's.
  std::function<std::int64_t()> clock;
};

// Seconds between automatic checks, and the wait after the start.
inline constexpr std::int64_t k_update_interval = 86'400;
inline constexpr std::chrono::seconds k_first_update_wait{5};

// Once per frame; when the next pass is wanted sooner than the logic step's.
std::optional<std::chrono::milliseconds> update_step(App& app);

} // namespace tov::app
