/*
 * Packs a schedule's end-of-queue choices into one 32-bit word and later acts on such a word.
 * Hanging up runs on a worker whose result only reaches the log. A power action is not carried out
 * here: it is stored with its deadline in the scheduler's state, and it takes precedence over the
 * exit request.
 */
#include "app/core/schedule/when_done.hpp"

#include <cstdlib>

#include "app/core/app/app.hpp"
#include "base/log.hpp"
#include "platform/dial_up.hpp"

namespace tov::scheduler {
namespace {

std::optional<std::string> network_manager_bus() {
  const char* address = std::getenv("TOV_TEST_NETWORK_MANAGER_BUS");
  if (!address || !*address)
    return std::nullopt;
  return std::string(address);
}

// Not waited for; a failure is only logged: the rest of the choices go on.
void hang_up(app::App& app) {
  auto started = app.workers.start([bus = network_manager_bus()] {
    auto log = log::logger("tolvane::scheduler");
    const auto ended = platform::hang_up_dial_up(bus);
    if (!ended)
      log->warn("dial-up connections not hung up: {}", ended.error());
    else
      log->info("{} dial-up connection(s) hung up", *ended);
  });
  if (!started)
    log::logger("tolvane::scheduler")->warn("dial-up connections not hung up: {}", started.error().message());
}

} // namespace

// Hang up plus exit with no power action gives 1 | 1 << 8 | 3 << 24 = 0x03000101.
std::uint32_t when_done_word(const model::Schedule& schedule) {
  std::uint32_t action =
      schedule.turn_off ? static_cast<std::uint32_t>(*schedule.turn_off) : k_no_power_action;
  return std::uint32_t{schedule.hang_up} | std::uint32_t{schedule.exit_when_done} << 8 |
         std::uint32_t{schedule.force_close} << 16 | action << 24;
}

void when_done_actions(app::App& app, std::uint32_t flags) {
  auto log = log::logger("tolvane::scheduler");
  if (flags & 1u)
    hang_up(app);
  std::uint32_t action = flags >> 24;
  if (action != k_no_power_action) {
    // A top byte beyond the last enumerator arms nothing and skips the exit flag as well. The
    // bound also keeps the index into names below within the enumerators.
    if (action > static_cast<std::uint32_t>(model::PowerAction::hibernate))
      return;
    app.scheduler.power_action =
        PendingPowerAction{app.scheduler.hooks.monotonic() + k_power_countdown, (flags & (1u << 16)) != 0,
                           static_cast<model::PowerAction>(action)};
    log->info("a finished queue armed the power action {}",
              json::EnumNames<model::PowerAction>::names[action].second);
    return;
  }
  if (flags & (1u << 8))
    app.exit_requested = true;
}

} // namespace tov::scheduler
