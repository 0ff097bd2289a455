/*
 * Paints a field's frame in layers on the caller's draw list, looking up theme colours and sizes
 * at each call and keeping no state. The background goes first, then the edge and bottom line; the
 * focus mark and error edge are separate calls that paint over them, so call order decides what
 * stays visible.
 */
#include "app/winui/field_frame.hpp"

#include "app/winui/fit_audit.hpp"

#include <algorithm>
#include <cmath>

namespace tov::winui {
namespace {

float rounding() {
  return std::clamp(std::round(size(theme::Size::radius)), 0.0F, 255.0F);
}

// A stroke lying inside the rectangle.
void stroke_inside(ImDrawList& painter, Rect rect, theme::Color c, float width) {
  // The path moves in by half the width: a stroke of 2 is inset by 1, so it does not spill over
  // the field's bounds.
  const float half = width / 2;
  painter.AddRect(ImVec2(rect.left + half, rect.top + half), ImVec2(rect.right - half, rect.bottom - half),
                  to_imgui(c), rounding(), 0, width);
}

} // namespace

FieldColours field_colours(FieldLook look) {
  using theme::Role;
  // Disabled and read-only fields reuse the edge colour for the bottom line, so it does not stand
  // out.
  switch (look) {
  case FieldLook::disabled:
    return {colour(Role::field_disabled), colour(Role::field_disabled_border),
            colour(Role::field_disabled_border)};
  case FieldLook::read_only:
    return {colour(Role::field_readonly), colour(Role::field_readonly_border),
            colour(Role::field_readonly_border)};
  case FieldLook::normal:
    break;
  }
  return {colour(Role::field), colour(Role::field_border), colour(Role::field_bottom)};
}

theme::Color half_strength(theme::Color c) {
  // Halves round up: 255 gives 128, 5 gives 3. Alpha is halved too, as premultiplied components
  // must not exceed it.
  const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::floor(v / 2.0 + 0.5)); };
  return {half(c.r), half(c.g), half(c.b), half(c.a)};
}

void draw_field_frame(ImDrawList& painter, Rect rect, FieldLook look) {
  audit_box(painter, rect);
  const FieldColours c = field_colours(look);
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), to_imgui(c.background),
                        rounding());
  stroke_inside(painter, rect, c.edge, size(theme::Size::border));
  const float r = size(theme::Size::radius);
  // Inset by the radius at both ends to stay clear of the rounded corners; drawn after the edge to
  // cover it.
  fill_rect(painter, {rect.left + r, rect.bottom - 1, rect.right - r, rect.bottom}, c.bottom);
}

void draw_focus_line(ImDrawList& painter, Rect rect) {
  const theme::Color accent = colour(theme::Role::accent);
  switch (control(theme::Control::field_focus)) {
  case 2: // ring
    stroke_inside(painter, rect, half_strength(accent), 2);
    return;
  case 1: // border
    stroke_inside(painter, rect, accent, size(theme::Size::border));
    return;
  default:
    break;
  }
  const float t = size(theme::Size::focus_line);
  if (theme_palette().focus_line_straight) {
    fill_rect(painter, {rect.left + 1, rect.bottom - t, rect.right - 1, rect.bottom}, accent);
    return;
  }
  // The line follows the field's rounded lower corners.
  painter.PushClipRect(ImVec2(rect.left, rect.bottom - t), ImVec2(rect.right, rect.bottom), true);
  // Fills the frame's whole shape, but the clip lets only the lowest `t` through, leaving the
  // content above untouched.
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), to_imgui(accent),
                        rounding());
  painter.PopClipRect();
}

void draw_error_border(ImDrawList& painter, Rect rect) {
  // Same path and width as the frame's edge, so it covers that edge exactly.
  stroke_inside(painter, rect, colour(theme::Role::error), size(theme::Size::border));
}

} // namespace tov::winui
