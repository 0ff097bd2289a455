#pragma once
// The five menus of the main window's menu bar ("&Tasks", "&File",
// "&Downloads", "&View", "&Help"), built afresh from the application object
// every frame a menu is open, so enabled states, ticks, queue names and
// theme choices are always current; and the two lists other menus share:
// the queues' start and stop entries and the choice of downloads view.
// The builders read the object and change nothing.
//
// Threads: the UI thread.

#include <cstddef>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/mainwin/command_menu.hpp"
#include "app/winui/menu.hpp"

namespace tov::main_window {

inline constexpr std::size_t k_main_menu_count = 5;

// The entries of menu `index`; 4 and above give the Help menu.
app::CommandMenu main_menu_bar(const app::App& app, std::size_t index);

// One entry per queue in queue order: "Start {queue}" (start) or "Stop
// {queue}", enabled when the queue's running state differs from `start`.
// Appended to `menu`'s commands.
std::vector<chrome::MenuEntry> queue_menu_entries(app::CommandMenu& menu, const app::App& app, bool start);

// "All Downloads", "Unfinished", "Finished", then every category, then every
// queue, the current view ticked. Appended to `menu`'s commands.
std::vector<chrome::MenuEntry> view_menu_entries(app::CommandMenu& menu, const app::App& app);

// The downloads workspace is in effect: the setting is on and a theme of
// the design-system family is in effect.
bool workspace_in_effect(const app::App& app);

} // namespace tov::main_window
