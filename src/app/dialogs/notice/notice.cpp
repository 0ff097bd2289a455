/*
 * Measures a two-line notice and draws it with a single button. The width is taken from the text
 * plus 11 points on either side, and the body lays its lines out with the same margins, so the two
 * must change together. Escape is not read here; the body answers only to the button and Enter.
 */
#include "app/dialogs/notice/notice.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

using winui::Rect;

// The false turns key repeat off, so holding Enter down counts once.
bool any_enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

} // namespace

float notice_width(const app::LimitNotice& notice) {
  const winui::Font font = winui::dialog_font();
  const float widest =
      std::max(winui::layout_text(font, notice.reached), winui::layout_text(font, notice.resume));
  // A widest line of 500.2 gives 523; one of 300 gives 322, raised to 420; the cap is 840.
  return std::clamp(std::ceil(11 + widest + 11), k_notice_width, 2 * k_notice_width);
}

DialogAnswer notice_ui(float width, const app::LimitNotice& notice, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Inside a mirrored region (the window-wide one) the body stays mirrored.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  winui::label_fit_tip_hashed(painter, x + 11, y + 21, notice.reached, ink, x + width - 11,
                              {"notice-line", 0});
  winui::label_fit_tip_hashed(painter, x + 11, y + 34, notice.resume, ink, x + width - 11,
                              {"notice-line", 1});
  // Width 523 leaves 450 beside the button, which then starts 225 in.
  const float ok_left = x + std::floor((width - 73) / 2);
  const Rect ok{ok_left, y + 57, ok_left + 73, y + 78};
  const winui::Response pressed = winui::button(on_screen(ok), "OK", winui::ButtonKind::default_, true);
  if (pressed.clicked || any_enter_pressed())
    return DialogAnswer::dismissed;
  return DialogAnswer::none;
}

} // namespace tov::dialogs
