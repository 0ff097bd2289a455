#pragma once
// The background check for a newer yt-dlp, run at most once per process
// when the video window opens.
//
// Threads: called on the UI thread, where it only reads the managed copy's
// record; the check runs on the runtime and reports a failure only in the
// log.

#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::helpers {

// Starts the check when the tools folder holds the managed yt-dlp and no
// check ran yet; true when it started one. A call made while yt-dlp is
// missing does not use the one check up. `settings` carry the engine
// context the download needs.
bool check_ytdlp_update_once(Runtime& runtime, download::EngineSettings settings);

namespace detail {
// Tests only: the next call may start a check again, as in a new run.
void forget_update_check();
} // namespace detail

} // namespace tov::helpers
