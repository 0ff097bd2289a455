#pragma once
// The window's own choices as this run applies them. A run without a window
// (headless mode) shows neither the new-download window nor "Download
// complete", whatever the settings say; the settings keep the user's choice
// for the next window start.
//
// Threads: the application object's owner.

namespace tov::app {

struct App;

bool shows_start_dialog(const App& app);
bool shows_complete(const App& app);

} // namespace tov::app
