/*
 * Draws an icon push button and reports its interaction in one call per frame. The logical
 * rectangle becomes a screen rectangle for the hit test, whose response picks the look of the
 * face. Face, icon, veil and focus ring then go into the window's draw list in that order, each
 * over the one before.
 */
#include "app/winui/icon_button.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/theme/palette.hpp"
#include "app/winui/access.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {

Response icon_button(Rect rect, const ItemIcon& picture, std::string_view name,
                     std::string_view english_label, bool enabled) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rect screen = on_screen(rect);
  Response response = interact(screen, child_id("icon-button", name), enabled);
  const auto look = static_cast<ButtonLook>(control(theme::Control::button));
  const ButtonKind kind = enabled ? ButtonKind::normal : ButtonKind::disabled;
  // Pressed needs both held and hovered, so a press dragged off the button shows the normal face
  // until the pointer returns.
  const ButtonState state = !enabled                            ? ButtonState::disabled
                            : response.held && response.hovered ? ButtonState::pressed
                            : response.hovered                  ? ButtonState::hot
                                                                : ButtonState::normal;
  const float radius = paint_button_face(
      painter, screen, kind, state, button_colours(kind, state, theme_palette(), look), FaceShape::button);
  icon(painter, picture, rect.left + 2, rect.top + 2);
  if (!enabled) {
    // The window's colour at 170 of 255 over the picture: a disabled look
    // for any icon set, coloured or not.
    const theme::Color veil = palette::premultiply(colour(theme::Role::window), 170);
    fill_rect(painter, on_screen({rect.left + 2, rect.top + 2, rect.left + 18, rect.top + 18}), veil);
  }
  const std::string_view label = i18n::tr(english_label);
  widget_info(response, AccessRole::button, label, enabled, std::nullopt);
  // The ring starts 2 points in from the face's corner, so its radius shrinks by 2 as well: 5
  // gives 3, and 1 gives 0, not a negative.
  if (response.focused)
    focus_ring(painter, on_screen({rect.left + 2, rect.top + 2, rect.left + 17, rect.top + 19}),
               std::max(radius - 2, 0.0F));
  if (response.hovered)
    text_tooltip(label);
  return response;
}

} // namespace tov::winui
