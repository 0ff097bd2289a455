#pragma once
// Bringing the main window back (the tray's Show, a torrent handed to a
// debrid service, a request that asks for the window): the application
// object records the wish; the window layer carries it out on its next
// frame, so nothing here touches a native window.
//
// Threads: the application object's owner.

namespace tov::app {

struct App;

// No longer hidden in the notification area; the window is to be shown, not
// minimised, and given the focus unless off-screen test runs are on.
void show_main_window(App& app);
// The same for a request another program handed over (a torrent, a video
// page): the focus stays in another window of ours the user is in.
void show_main_window_from_outside(App& app);

} // namespace tov::app
