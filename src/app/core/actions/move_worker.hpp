#pragma once
// Moving a finished download's file to its new place off the UI thread. The
// move never replaces a file that is already at the new path, and never
// leaves a half-copied file there: across file systems the bytes go to a
// hidden temporary name beside the target, are flushed, and only then take
// the target's name; the source goes last.
//
// Threads: move_file blocks; move_thread is a worker body.

#include <filesystem>
#include <optional>
#include <string>

#include "app/core/app/result_slot.hpp"
#include "platform/files.hpp"

namespace tov::app {

// Nothing: the file was moved. A text: why it was not (the source stays).
using MoveOutcome = std::optional<std::string>;

MoveOutcome move_file(const platform::FileCalls& calls, const std::filesystem::path& source,
                      const std::filesystem::path& destination);

// The worker: moves, then stores the outcome in `outcome`.
void move_thread(std::filesystem::path source, std::filesystem::path destination,
                 ResultSlot<MoveOutcome> outcome,
                 const platform::FileCalls& calls = platform::FileCalls::system());

} // namespace tov::app
