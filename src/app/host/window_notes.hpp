#pragma once
// Which windows the program shows, noted frame by frame for the crash
// monitor: every window's drawing notes its identifier ("main", "about",
// "progress12"...) once per frame while it is shown; the end of the frame
// logs the windows that appeared or went since the frame before, and the
// windows of that last complete frame are what the crash context names.
//
// Threads: the UI thread only (the sets are thread-local).

#include <set>
#include <string>
#include <string_view>

namespace tov::app::window_notes {

// Adds `id` to this frame's windows; a second note in one frame is ignored.
// Allocates only when the identifier is new in the frame.
void note_window_shown(std::string_view id);

// The end of a UI frame: logs "window opened: {}" for each window new in
// this frame and then "window closed: {}" for each that went, in byte order;
// this frame's windows become the last frame's, and the next frame starts
// with none. Allocates nothing when the windows did not change.
void end_frame();

// The windows of the last complete frame, in byte order.
const std::set<std::string, std::less<>>& shown_windows();

} // namespace tov::app::window_notes
