#pragma once
// What a finished queue asked for: hang up dial-up connections (the modem
// links NetworkManager holds, taken down on a worker: nothing waits for
// them), then either arm a power action (carried out, or cancelled, by
// whoever shows its countdown) or ask the program to exit.
// TOV_TEST_NETWORK_MANAGER_BUS, when set, names the bus NetworkManager is
// asked on in place of the system bus (tests start a stand-in there).
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>

#include "app/core/schedule/wake.hpp"
#include "app/model/queue.hpp"

namespace tov::app {
struct App;
}

namespace tov::scheduler {

// Armed by a finished queue; a later one replaces it.
struct PendingPowerAction {
  wake::MonotonicTime deadline;
  bool force = false;
  model::PowerAction action = model::PowerAction::shut_down;
  // A countdown opened to be looked at (the show name "turn-off"): its end
  // only closes it, and nothing is ever asked of the system.
  bool sample = false;
};

inline constexpr std::chrono::seconds k_power_countdown{30};
inline constexpr std::uint8_t k_no_power_action = 3;

// The word of the choices: hang up in bits 0-7, exit in 8-15, force in
// 16-23, the power action in 24-31 (3: none).
std::uint32_t when_done_word(const model::Schedule& schedule);

void when_done_actions(app::App& app, std::uint32_t flags);

} // namespace tov::scheduler
