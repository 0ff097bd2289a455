#pragma once
// Pushes the current per-download speed limits to every running download:
// its own limit when it has one, else the list-wide limiter's. Called after
// anything changes a limit; downloads started later take theirs at start.
//
// Threads: the application object's owner.

#include "app/core/app/app.hpp"
#include "app/model/task.hpp"

namespace tov::app {

// Bytes per second for a download, none for no limit.
model::SpeedLimit download_limit_for(const settings::Settings& settings, const model::Item& item);

void apply_speed_limits(App& app);

} // namespace tov::app
