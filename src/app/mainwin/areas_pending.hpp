#pragma once
// Stand-ins for the main window's areas that are drawn elsewhere: the
// downloads list, the status strip, the categories and queues panel, the
// details pane and the design-system shell's cards. Each fills its area so
// that the frame around it can be placed, seen and tested; the real areas
// take their place with the same calls.
//
// Threads: the UI thread, inside the main window's frame.

#include "app/core/app.hpp"
#include "app/winui/paint.hpp"

namespace tov::mainwin {

struct ListViewState {};
struct StatusStripState {};
struct SidePanelState {};
struct DetailsPaneState {};
struct ShellCardsState {};

void draw_list_view(app::App& app, ListViewState& state, const winui::Rect& area);
void draw_status_strip(app::App& app, StatusStripState& state, const winui::Rect& area);
void draw_side_panel(app::App& app, SidePanelState& state, const winui::Rect& area);
void draw_details_pane(app::App& app, DetailsPaneState& state, const winui::Rect& area);
void draw_shell_cards(app::App& app, ShellCardsState& state, const winui::Rect& area);

} // namespace tov::mainwin
