#pragma once
// The About window: the program's icon, name, version and description, the
// links to the web site, the source code, the licences and credits and the
// sponsor page, and OK. The window grows when the description or the links
// need more lines. OK, Enter and Escape close it; a link opens its page
// through the program's opener and the window stays.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/routine/util/info_answer.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_about_title = "About Kestrun Download Manager";
inline const ImVec2 k_about_size{420, 236};

// The frame, with the extra height the body asked for.
DialogWindowSpec about_window();

// Open while its state is in the states table under "about".
struct AboutState {};

// The About command opens it (or raises it).
bool open_about(app::App& app, Openers& openers, const app::UiCommand& command);

// The version line: "Version {version} ({commit})".
std::string about_version_text();

// The body, its box's top-left corner at (x, y).
info::InfoAnswer about_ui(float width, float x, float y);

// Draws it while open; opens the pages its links ask for; its close
// answer closes it.
void show_about(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
