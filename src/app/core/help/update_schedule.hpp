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
#include <optional>

namespace tov::app {

struct App;

// Seconds between automatic checks, and the wait after the start.
inline constexpr std::int64_t k_update_interval = 86'400;
inline constexpr std::chrono::seconds k_first_update_wait{5};

// Once per frame; when the next pass is wanted sooner than the logic step's.
std::optional<std::chrono::milliseconds> update_step(App& app);

} // namespace tov::app
