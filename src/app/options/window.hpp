#pragma once
// The options window ("options"): the navigation (a column of pages in the
// design-system look, two rows of tabs in the classic look), the shown
// page, OK and Help. Every page edits the working copy in the window's
// state; OK merges what the user changed into the application's settings,
// Cancel (Escape, the close button) drops it all. Enter and Escape are the
// sub-window's while one is open.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/options/pages.hpp"
#include "app/options/state.hpp"

namespace tov::options {

inline const ImVec2 k_sidebar_size{626, 494};
inline const ImVec2 k_classic_size{430, 506};

// The Options command opens it at General, or raises the open window.
bool open_options(app::App& app, dialogs::Openers& openers, const app::UiCommand& command);

// The state at opening from the application's settings.
OptionsState options_state(const app::App& app);

// Shows the page (and the sub-window) a show request's page name gives.
void show_options_page(OptionsState& state, std::string_view name);

// The body: dialogs::DialogAnswer::done for OK, dismissed for Cancel.
dialogs::DialogAnswer options_nav_ui(OptionsState& state, const PageContext& context, float width, float x,
                                     float y);

// What the keys and clicks of one frame choose: the page clicked wins over
// one the keys chose.
PageId chosen_page(PageId shown, std::optional<PageId> clicked, std::optional<PageId> by_keys);

// The window's answer from one frame's input.
dialogs::DialogAnswer nav_answer(bool sub_window_open, bool ok_clicked, bool enter, bool escape);

// OK: the number texts read, the user's changes merged into the
// application's settings and applied; when the merged settings do not read
// back, the window's copy is applied whole. A portable copy leaves the
// computer's autostart entry alone.
void apply_options(app::App& app, const OptionsState& state);
// Cancel: what pages published from the working copy is published again
// from the application's settings.
void cancel_options(app::App& app);

// Draws it while open, then its sub-window; carries out its answer.
void show_options(app::App& app, dialogs::DialogWindows& windows, dialogs::DialogStates& states);

} // namespace tov::options
