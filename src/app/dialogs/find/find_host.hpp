#pragma once
// "find": Find runs the search, which becomes the last one.
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app/app.hpp"
#include "app/dialogs/frame/window.hpp"

namespace tov::dialogs {

void show_find(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
