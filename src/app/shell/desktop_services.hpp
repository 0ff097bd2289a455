#pragma once
// What the window program asks of the user's desktop session for the logic
// step: the time since the user's last input (the shared speed limit lifts
// itself while the user is away) and the running downloads' progress on the
// program's button in the dock or task manager. Headless mode has neither.
//
// Threads: the UI thread; the bus for the progress is opened on a worker.

namespace tov::app {
struct App;
}

namespace tov::desktop_services {

// Fills `idle_ms` and `set_taskbar_progress` where the desktop offers them
// (a display with an idle counter; a session bus), and logs once what it
// does not offer.
void connect(app::App& app);

} // namespace tov::desktop_services
