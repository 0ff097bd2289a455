#pragma once
// Hiding the main window in the notification area (the tray's Hide, the
// automation channel's request to hide): the window goes, the program runs
// on, and the memory it keeps spare is handed back on a schedule while it
// stays hidden (app/core/health/memory_trim.hpp). show_main_window brings it back.
//
// Threads: the UI thread.

namespace tov::app {
struct App;
} // namespace tov::app
namespace tov::viewport {
class NativeWindow;
} // namespace tov::viewport

namespace tov::main_window {

void hide_to_tray(app::App& app, viewport::NativeWindow& main);

} // namespace tov::main_window
