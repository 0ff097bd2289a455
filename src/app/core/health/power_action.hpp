#pragma once
// Carrying out the power action a finished queue armed: logind is asked on
// a worker of the application's, so the UI thread never waits, and a
// refusal (or a call that fails) comes back as the notice "Turn off
// computer". TOV_TEST_LOGIND_BUS, when set, names the bus logind is asked on
// in place of the system bus (tests start a stand-in there).
//
// Threads: the application object's owner; the call runs on a worker.

#include <optional>
#include <string>

#include "app/model/queue.hpp"
#include "platform/power.hpp"

namespace tov::app {

struct App;

platform::PowerKind power_kind(model::PowerAction action);

// The notice's message for a power action that was not done.
std::string power_failure_text(std::string_view why);

// Starts it; false when no worker could start (the notice is filed then).
// `force`: the schedule's "Force processes to terminate".
bool carry_out_power_action(App& app, model::PowerAction action, bool force);

} // namespace tov::app
