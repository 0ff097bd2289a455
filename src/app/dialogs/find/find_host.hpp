#pragma once
// "find": Find runs the search, which becomes the last one. The window's
// state lives in the states table while it is open.
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

// Opens the window with the request's search, or raises the open one when
// the request says so.
void open_find(Openers& openers, const app::FindWindow& request);

void show_find(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
