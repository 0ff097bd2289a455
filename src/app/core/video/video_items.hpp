#pragma once
// Video and gallery downloads of the list: the helper program (yt-dlp or
// gallery-dl) is looked up and started on a worker thread, since both can
// take seconds; the item runs at once with a task that shows the run's
// progress once the helper is there, and a stop that reaches the helper
// whether or not it has started yet. At completion the task writes the
// origin marks on the files the run wrote and keeps the video's subtitle
// remarks for the download.
//
// Threads: start_tool_item on the application object's owner; the task's
// operations on the same thread; the start itself on a worker.

#include <cstdint>

namespace tov::app {

struct App;

// Starts (or starts again) a listed video or gallery download.
void start_tool_item(App& app, std::uint64_t id);

} // namespace tov::app
