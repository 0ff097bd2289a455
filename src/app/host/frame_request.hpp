#pragma once
// Widgets that change with time rather than input (an arrow that repeats
// while held down) ask for a frame within a delay; the window loop waits no
// longer than the shortest delay asked since its last frame.
//
// Threads: the UI thread.

#include <chrono>
#include <optional>

namespace tov::winui {

void request_frame_within(std::chrono::milliseconds delay);
// The shortest delay asked since the last call; asking forgets it.
std::optional<std::chrono::milliseconds> take_frame_request();

} // namespace tov::winui
