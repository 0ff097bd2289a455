/*
 * Paints each area of the main window as one flat rectangle in a theme colour, through a shared
 * helper that mirrors the area when an axis is set.
 */
#include "app/mainwin/areas_pending.hpp"

#include <imgui.h>

namespace tov::mainwin {
namespace {

void fill(const winui::Rect& area, theme::Role role) {
  winui::Rect on_screen = area;
  // Left and right swap roles to keep left the smaller: with the axis at 800, 0 to 200 becomes 600
  // to 800.
  if (const auto axis = winui::mirror_axis())
    on_screen = {*axis - area.right, area.top, *axis - area.left, area.bottom};
  winui::fill_rect(*ImGui::GetWindowDrawList(), on_screen, winui::colour(role));
}

} // namespace

void draw_list_view(app::App&, ListViewState&, const winui::Rect& area) {
  fill(area, theme::Role::list);
}
void draw_status_strip(app::App&, StatusStripState&, const winui::Rect& area) {
  fill(area, theme::Role::header);
}
void draw_side_panel(app::App&, SidePanelState&, const winui::Rect& area) {
  fill(area, theme::Role::tree);
}
void draw_details_pane(app::App&, DetailsPaneState&, const winui::Rect& area) {
  fill(area, theme::Role::field);
}
void draw_shell_cards(app::App&, ShellCardsState&, const winui::Rect& area) {
  fill(area, theme::Role::field);
}

} // namespace tov::mainwin
