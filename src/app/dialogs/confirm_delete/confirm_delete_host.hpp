#pragma once
// "confirm-delete": the removal's question, answered through
// `app::answer_ask` with the boxes' choices.
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

// The question's window: its size with the lines its body asked for, kept
// in front of the other windows.
DialogWindowSpec confirm_delete_window();

void show_confirm_delete(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
