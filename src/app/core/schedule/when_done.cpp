#include "app/core/schedule/when_done.hpp"

#include "app/core/app/app.hpp"
#include "base/log.hpp"

namespace tov::scheduler {

std::uint32_t when_done_word(const model::Schedule& schedule) {
  std::uint32_t action =
      schedule.turn_off ? static_cast<std::uint32_t>(*schedule.turn_off) : k_no_power_action;
  return std::uint32_t{schedule.hang_up} | std::uint32_t{schedule.exit_when_done} << 8 |
         std::uint32_t{schedule.force_close} << 16 | action << 24;
}

void when_done_actions(app::App& app, std::uint32_t flags) {
  auto log = log::logger("tolvane::scheduler");
  if (flags & 1u)
    // Dial-up connections are the network manager's here; nothing to hang up.
    log->info("a finished queue asks to hang up: there is no dial-up connection to end");
  std::uint32_t action = flags >> 24;
  if (action != k_no_power_action) {
    if (action > static_cast<std::uint32_t>(model::PowerAction::hibernate))
      return;
    app.power_action = PendingPowerAction{app.scheduler_hooks.monotonic() + k_power_countdown,
                                          (flags & (1u << 16)) != 0, static_cast<model::PowerAction>(action)};
    log->info("a finished queue armed the power action {}",
              json::EnumNames<model::PowerAction>::names[action].second);
    return;
  }
  if (flags & (1u << 8))
    app.exit_requested = true;
}

} // namespace tov::scheduler
