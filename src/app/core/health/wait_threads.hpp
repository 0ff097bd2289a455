#pragma once
// Threads that wait on the system rather than on data: the turn-off worker
// and the watch on another process's end (the keep-awake loop is in
// keep_awake.hpp).
//
// Threads: each body runs on its own thread; what starts it names it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/channel.hpp"
#include "app/core/app/notice_queue.hpp"

namespace tov::app {

// The prepared turn-off command.
struct PowerOffCommand {
  std::string program;
  std::vector<std::string> args;
};

// The error of a failed turn-off, or none when it succeeded.
std::optional<std::string> power_off_error(const PowerOffCommand& command);

// The turn-off worker: runs the command; a failure becomes the notice "Turn
// off computer".
void power_off_thread(PowerOffCommand command, std::shared_ptr<NoticeQueue> notices);

// The crash report's event for a watched process that has ended.
struct ProcessEnded {};

struct ProcessWatchDelays {
  std::chrono::milliseconds after_end{8000};
};

// Waits for process `pid` to end (one that cannot be opened counts as
// ended), then `after_end` more, then sends ProcessEnded.
void process_end_watch(std::uint32_t pid, Sender<ProcessEnded> events, ProcessWatchDelays delays = {});

// Whether process `pid` runs.
bool process_alive(std::uint32_t pid);

} // namespace tov::app
