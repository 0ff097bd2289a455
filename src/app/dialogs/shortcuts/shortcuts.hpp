#pragma once
// The keyboard shortcuts window: the fixed table of keys and what they do,
// and OK. OK, Enter and Escape close it.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_shortcuts_name = "shortcuts";
inline const ImVec2 k_shortcuts_size{520, 522};

// The designed size, wider when a row's texts need it.
ImVec2 shortcuts_size();

inline DialogWindowSpec shortcuts_window() {
  // Enter, with any modifier, is the body's.
  return {.name = k_shortcuts_name,
          .title = "Keyboard shortcuts",
          .size = shortcuts_size(),
          .escape = EscapeKey::close};
}

struct ShortcutsState {};

// The Shortcuts command opens it (or raises it).
bool open_shortcuts(app::App& app, Openers& openers, const app::UiCommand& command);

// The body with `rows` rows, its box's top-left corner at (x, y).
DialogAnswer shortcuts_ui(std::size_t rows, float width, float x, float y);

void show_shortcuts(DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
