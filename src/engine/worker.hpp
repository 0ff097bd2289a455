#pragma once
// The connection worker: one connection of a transfer over ranges. It takes
// a range from the planner, opens it (or reads on from the open answer it
// was started with), checks the answer, reads the range into the part file,
// and goes on with the next range until none is left; it retries, learns
// per-host limits, follows a moved address and ends the transfer on a fatal
// error.
//
// Threads: a task of the runner's task set; see runner.hpp for the locks.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include "base/runtime.hpp"
#include "engine/runner.hpp"

namespace tov::download {

Task<WorkerResult> connection_worker(WorkerContext& worker);

} // namespace tov::download
