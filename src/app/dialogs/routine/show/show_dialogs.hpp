#pragma once
// Every dialog of the main window, once a frame, in one fixed order: each
// host draws its dialog through the dialog window routine while its state
// says it is open, and acts on the answer. Called inside the main window's
// frame, after its body.
//
// A new dialog: its folder under dialogs/, its state opened in the states
// table (or the application's request it answers), and one line here.
//
// Threads: the UI thread.

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

struct DialogsFrame {
  // The language window closed in this frame: the fonts go back to the UI
  // language's alone after the pass.
  bool language_closed = false;
};

DialogsFrame show_dialogs(app::App& app, DialogWindows& windows, DialogStates& states);

// Opens the language window: the first start's question when `first_start`
// asks for it and the data folder never answered it, else the menu's
// choice. An open one stays.
void open_language_window(const app::App& app, DialogStates& states, bool first_start);

} // namespace tov::dialogs
