#pragma once
// Where a command opens its dialog: the window mode's part of a command
// that the model leaves to a window (the model hands it over through its
// `window_command` hook). Each dialog's opener puts its first state in the
// states table, or raises it when it is open, and tells whether the
// command was its own.
//
// A new dialog: its opener in its own folder, and one line in the table of
// open_dialogs.cpp.
//
// Threads: the UI thread.

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/frame/openers.hpp"

namespace tov::dialogs {

// Opens (or raises) the dialog `command` asks for; false when no dialog is
// the command's.
bool open_dialog(app::App& app, Openers& openers, const app::UiCommand& command);

} // namespace tov::dialogs
