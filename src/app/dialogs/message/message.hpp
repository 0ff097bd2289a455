#pragma once
// The two generic small windows: a message with "OK" (the application's
// notices) and a yes/no question with "Yes" (the default) and "No".
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include <string_view>

#include "app/dialogs/routine/frame/answer.hpp"

namespace tov::dialogs {

// The message window's width for `message`: 5.6 points a character plus
// 40, kept between 260 and 480 (characters, not bytes).
float message_width(std::string_view message);

// The message wrapped at (16, 24), 16 points short of the right edge, its
// lines beyond the first growing the window (kept under `key`); "OK"
// centred below. dismissed on "OK", Enter or Escape; none otherwise.
DialogAnswer ok_message_ui(float width, std::string_view message, std::string_view key, float x, float y);

// `ok_message_ui` with "Open folder" before "OK", the two centred below:
// done on "Open folder" (clicked, or Enter while it has the focus),
// dismissed on "OK", Enter or Escape; none otherwise.
DialogAnswer folder_message_ui(float width, std::string_view message, std::string_view key, float x, float y);

// The question wrapped at (11, 22) before x 389, its lines beyond three
// growing the window (kept under `key`); "Yes" and "No" below. done on
// "Yes" or Enter, dismissed on "No" or Escape; none otherwise.
DialogAnswer yes_no_ui(float width, std::string_view message, std::string_view key, float x, float y);

} // namespace tov::dialogs
