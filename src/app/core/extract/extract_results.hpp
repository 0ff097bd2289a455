#pragma once
// Once per frame, after the end-of-download bookkeeping: the running
// extraction's outcome goes into its download's log (and a password or
// 7-Zip prompt when it asks for one), then the next waiting archive starts.
// At most one extraction runs at any time.
//
// Threads: the application object's owner; the worker it starts shares only
// the job's cancel flag and its result slot.

namespace tov::app {

struct App;

// True when it changed the list (a log line, a job started).
bool extraction_step(App& app);

} // namespace tov::app
