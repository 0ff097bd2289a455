/*
 * Carries out a power action in two stages. The calling thread maps the action to a platform kind,
 * logs it and gathers what the worker needs; the worker then makes the call that may block. A
 * refusal travels back through the notice queue, followed by a wake-up, while a worker that cannot
 * start is reported directly, as that code still runs on the caller's thread.
 */
#include "app/core/health/power_action.hpp"

#include <cstdlib>

#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

std::optional<std::string> logind_bus() {
  const char* address = std::getenv("TOV_TEST_LOGIND_BUS");
  // A variable that is set but empty counts as unset.
  if (!address || !*address)
    return std::nullopt;
  return std::string(address);
}

Notice failure_notice(std::string_view why) {
  return {.title = std::string(i18n::tr("Turn off computer")),
          .message = power_failure_text(why),
          .by_itself = true};
}

} // namespace

platform::PowerKind power_kind(model::PowerAction action) {
  switch (action) {
  case model::PowerAction::shut_down:
    return platform::PowerKind::power_off;
  case model::PowerAction::sleep:
    return platform::PowerKind::suspend;
  case model::PowerAction::hibernate:
    return platform::PowerKind::hibernate;
  }
  return platform::PowerKind::power_off;
}

std::string power_failure_text(std::string_view why) {
  return i18n::format_named(i18n::tr("The computer could not be turned off: {error}"), {{"error", why}});
}

bool carry_out_power_action(App& app, model::PowerAction action, bool force) {
  const platform::PowerKind kind = power_kind(action);
  log::logger("tolvane::scheduler")
      ->info("asking the system to {}{}", platform::power_method(kind), force ? ", forced" : "");
  // The captures are evaluated here, on the calling thread, so the environment is read before the
  // worker starts and the worker never touches `app` itself.
  auto started = app.workers.start([kind, force, bus = logind_bus(), notices = app.queued_notices,
                                    wake = app.wake] {
    const std::optional<std::string> refused = platform::logind_power(kind, force, bus);
    if (!refused)
      return;
    log::logger("tolvane::scheduler")->warn("{} was not done: {}", platform::power_method(kind), *refused);
    notices->queue_notice(failure_notice(*refused));
    // The notice is queued first, so that whoever is woken finds it there.
    if (wake)
      wake();
  });
  if (started)
    return true;
  show_notice(app, failure_notice(started.error().message()));
  return false;
}

} // namespace tov::app
