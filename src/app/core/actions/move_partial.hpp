#pragma once
// Moving what a stopped download has fetched so far: its part file and its
// resume state go beside the new target, the state naming that target, so
// the download goes on from where it was. The state is read first and
// written anew beside the new target (never over a file there); the part
// file moves as a finished file does (move_file); the old state goes last.
// A failure leaves both files at the old place.
//
// Threads: move_partial blocks; move_partial_thread is a worker body.

#include <filesystem>

#include "app/core/actions/move_worker.hpp"

namespace tov::app {

MoveOutcome move_partial(const platform::FileCalls& calls, const std::filesystem::path& source,
                         const std::filesystem::path& destination);

void move_partial_thread(std::filesystem::path source, std::filesystem::path destination,
                         ResultSlot<MoveOutcome> outcome,
                         const platform::FileCalls& calls = platform::FileCalls::system());

} // namespace tov::app
