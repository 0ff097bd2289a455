/*
 * Computes the window's rectangles from the panel and the look alone, keeping no state between
 * calls. The vertical positions hang from the content top, which lies below the title bar when
 * there is one, while the lower edges are measured from the panel's bottom. Regions that a look
 * does not use stay empty, so callers must test the optional ones.
 */
#include "app/mainwin/frame_layout.hpp"

#include <algorithm>

namespace tov::main_window {

MainWindowLook look_of(bool workspace_in_effect, bool oressa) {
  if (!workspace_in_effect)
    return MainWindowLook::classic;
  return oressa ? MainWindowLook::shell : MainWindowLook::workspace;
}

FrameLayout frame_layout(MainWindowLook look, winui::Rect panel, bool title_bar,
                         std::optional<float> panel_width, float shell_least_list) {
  const float L = panel.left, T = panel.top, R = panel.right, B = panel.bottom;
  const float W = R - L;
  const float CT = title_bar ? T + k_title_bar : T;
  FrameLayout f;
  f.content_top = CT;
  f.menu_row = {L, CT, R, CT + 20};
  switch (look) {
  case MainWindowLook::classic: {
    f.upper = {L, CT + 20, R, CT + 90};
    float list_left = L + 6;
    if (panel_width) {
      f.side_panel = winui::Rect{L + 6, CT + 90, L + 6 + *panel_width, B - 27};
      list_left = L + *panel_width + 10;
    }
    f.list = {list_left, CT + 90, R - 7, B - 26};
    f.status_strip = winui::Rect{L, B - 22, R, B};
    break;
  }
  case MainWindowLook::workspace: {
    f.upper = {L, CT + 20, R, CT + 90};
    // A share of the width within limits: 1000 gives 270, while 760 would give 205.2 and is raised
    // to 222.
    const float d = std::clamp(0.27F * W, 222.0F, 282.0F);
    // With 130 points between the list's top and B - 26, the pane takes 80 and the list keeps 43
    // after the gap of 7.
    const float h = std::clamp(B - 26 - (CT + 94) - 50, 70.0F, 99.0F);
    if (W >= k_details_beside) {
      f.list = {L + 12, CT + 94, R - 12 - d - 10, B - 26};
      f.details = winui::Rect{R - 12 - d, CT + 94, R - 12, B - 26};
    } else {
      f.list = {L + 12, CT + 94, R - 12, B - 26 - h - 7};
      f.details = winui::Rect{L + 12, B - 26 - h, R - 12, B - 26};
    }
    f.status_strip = winui::Rect{L, B - 22, R, B};
    break;
  }
  case MainWindowLook::shell: {
    const bool wide = W >= k_shell_wide;
    const float CR = wide ? R - 304 : R - 16;
    f.popup_offset = 6;
    f.shell_header = winui::Rect{L, CT, R, CT + 60};
    // Tests the list's height as it would be under the hero card. With CT 32 and B 600 that is
    // 258; if 300 are needed, the card goes and the list's top moves from 316 to 162.
    const bool hero = B - 26 - (CT + 284) >= shell_least_list;
    const float lift = hero ? 0 : k_shell_hero_lift;
    if (hero)
      f.hero_card = winui::Rect{L + 16, CT + 76, CR, CT + 216};
    f.list_card = winui::Rect{L + 16, CT + 230 - lift, CR, B - 16};
    f.upper = {L, CT, R, CT + 216 - lift};
    f.list = {L + 17, CT + 284 - lift, CR - 1, B - 26};
    if (wide)
      f.details = winui::Rect{R - 288, CT + 76, R - 16, B - 16};
    break;
  }
  }
  return f;
}

winui::Rect shell_menu_row(const FrameLayout& layout, float left, float right, float wordmark_width,
                           float titles_width) {
  // A narrow header gives up the wordmark, then the program's icon, before
  // its menu titles run under the icon buttons.
  const float buttons = right - 126 - 12;
  // With left 0, right 600, a wordmark of 100 and titles of 300, the row would end at 484, past
  // the limit of 462, so it starts at 62 instead.
  float x0 = left + 62 + wordmark_width + 22;
  if (x0 + titles_width > buttons)
    x0 = left + k_shell_menu_after_icon;
  if (x0 + titles_width > buttons)
    x0 = left + k_shell_menu_alone;
  const float y0 = layout.content_top + 20;
  return {x0, y0, x0 + titles_width, y0 + 20};
}

} // namespace tov::main_window
