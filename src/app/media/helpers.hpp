#pragma once
// The background check for a newer yt-dlp, run at most once per process
// when the video window is about to open.
//
// Threads: called on the UI thread; the check runs on the application's
// runtime and reports a failure only on standard error.

#include "base/runtime.hpp"

namespace tov::helpers {

// Starts the check when yt-dlp is installed in the tools folder and no check
// ran yet; true when it started one. A call made while yt-dlp is missing
// does not use the one check up.
bool check_ytdlp_update_once(Runtime& runtime);

} // namespace tov::helpers
