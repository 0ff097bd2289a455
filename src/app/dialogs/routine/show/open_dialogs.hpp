#pragma once
// Where the windows asked for open: the window layer takes the model's
// queue of window requests each frame and opens each window in turn. A
// command's window goes to the table of openers: each dialog's opener puts
// its first state in the states table, or raises it when it is open, and
// tells whether the command was its own.
//
// A new dialog: its opener in its own folder, and one line in the table of
// open_dialogs.cpp.
//
// Threads: the UI thread.

#include <span>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"

namespace tov::dialogs {

using Opener = bool (*)(app::App&, Openers&, const app::UiCommand&);

// Opens (or raises) the dialog `command` asks for; false when no dialog is
// the command's.
bool open_dialog(app::App& app, Openers& openers, const app::UiCommand& command);

// Opens the windows asked for since the last call, in the order they were
// asked for: a command's window through the table, then through `more` (the
// openers of the views above the dialogs); the link grabber; the
// new-download window; the progress, queue, torrent, language and helper
// windows, and the raises of open windows; a chosen theme goes to
// `openers.theme`. A finished download closes its
// progress window, which hands back its when-done choices or opens the
// "Download complete" window. The show names the window layer carries out
// itself come back, in order.
std::vector<app::ShowRequest> open_requested(app::App& app, Openers& openers, std::span<const Opener> more);

} // namespace tov::dialogs
