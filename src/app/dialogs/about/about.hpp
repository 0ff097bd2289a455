#pragma once
// The About window: the program's name and version, and OK. OK, Enter and
// Escape answer done.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/frame/answer.hpp"
#include "app/dialogs/frame/openers.hpp"
#include "app/dialogs/frame/states.hpp"
#include "app/dialogs/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_about_title = "About Kestrun Download Manager";
inline const ImVec2 k_about_size{360, 150};

inline DialogWindowSpec about_window() {
  return {.name = "about", .title = k_about_title, .size = k_about_size};
}

// Open while its state is in the states table under "about".
struct AboutState {};

// The About command opens it (or raises it).
bool open_about(app::App& app, Openers& openers, const app::UiCommand& command);

// The body, its box's top-left corner at (x, y).
DialogAnswer about_ui(float width, float x, float y);

// Draws it while open; its answer closes it.
void show_about(DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
