#pragma once
// The confirmation window every yes/no question shares: a window whose
// name begins with "confirm-", the question wrapped in it (the window grows
// by its lines beyond three), "Yes" (the default) and "No".
//
// Threads: the UI thread, inside the main window's frame.

#include <string_view>

#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

// The question's window: 400 points wide, 96 high plus the lines its body
// asked for, kept in front of the other windows (a question the program
// waits on).
DialogWindowSpec confirmation_window(std::string_view name, std::string_view title);

// Shows the question in the window `name` ("confirm-" and what it asks
// about), titled `title` (English, translated when shown). none while it is open, done for "Yes"
// or Enter, dismissed for "No", Escape or the window's close button.
DialogAnswer show_confirmation(DialogWindows& windows, std::string_view name, std::string_view title,
                               std::string_view message);

} // namespace tov::dialogs
