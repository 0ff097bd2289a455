/*
 * Draws and runs two-state controls frame by frame, holding no state of its own: the bound value
 * belongs to the caller. Labelled controls share one template that fits the label, senses the area
 * over box and text, then lets a callback flip the value and paint the mark before the result goes
 * to assistive technology. Unlabelled ones sense clicks without taking the focus. Painting offers
 * the box to the glossy painter first and draws a flat look only when that declines. The arrow
 * handling of a radio group reads the buttons' responses, so it runs after them.
 */
#include "app/winui/check.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/theme/palette.hpp"
#include "app/winui/access.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/gradient.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

using theme::Role;

constexpr float k_box = 13;
constexpr float k_label_gap = 16;

// Disabled is tested first and so hides any pointer state. A press shows only while the pointer is
// still over the control: held but dragged off, it falls through to normal.
ButtonState state_of(const Response& r) {
  return !r.enabled            ? ButtonState::disabled
         : r.held && r.hovered ? ButtonState::pressed
         : r.hovered           ? ButtonState::hot
                               : ButtonState::normal;
}

// A check box stays a square in every look: its corners are rounded by at
// most a quarter of its side, so that an empty box never reads as a radio
// circle (a theme's radius of 5 on a 13-point box nearly is one).
constexpr float k_most_box_radius = 3;

// Rounded before it is limited: a theme radius of 5 gives 3, and 2.4 gives 2.
float check_radius() {
  return std::clamp(std::round(size(theme::Size::radius_check)), 0.0F, k_most_box_radius);
}
float border() {
  return std::max(size(theme::Size::border), 1.0F);
}

// The points are offsets from the box's top left corner. They are not mirrored, so a tick keeps
// its shape inside a right-to-left region.
void tick(ImDrawList& painter, Rect box, const ImVec2 (&points)[3], float width, theme::Color c) {
  ImVec2 at[3];
  for (int i = 0; i < 3; ++i)
    at[i] = ImVec2(box.left + points[i].x, box.top + points[i].y);
  painter.AddPolyline(at, 3, to_imgui(c), 0, width);
}

// A stroke runs along the middle of its path, so the path moves in by half the width (1 point for
// a width of 2); otherwise a wide border would spill out of the box.
void outline(ImDrawList& painter, Rect box, theme::Color c, float width) {
  painter.AddRect(ImVec2(box.left + width / 2, box.top + width / 2),
                  ImVec2(box.right - width / 2, box.bottom - width / 2), to_imgui(c), check_radius(), 0,
                  width);
}

void fill(ImDrawList& painter, Rect box, theme::Color c) {
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), to_imgui(c),
                        check_radius());
}

CheckLook check_look() {
  return static_cast<CheckLook>(control(theme::Control::check));
}

// The flat look to draw when the glossy painter declined (it paints every
// glossy look itself).
CheckLook flat_look() {
  // Relies on the glossy looks being numbered last in CheckLook. A theme value past aqua, say 9,
  // also ends up as fluent, since the glossy painter declines it too.
  const CheckLook look = check_look();
  return look >= CheckLook::luna ? CheckLook::fluent : look;
}

// Logical (x, y) to the box's screen rectangle, and the hit rectangle that
// covers the label too.
std::pair<Rect, Rect> place(float x, float y, float label_width) {
  // The label starts 16 points after x, so 18 leaves 2 points behind its last letter.
  Rect box{x, y, x + k_box, y + k_box};
  Rect hit{x, y, x + label_width + 18, y + k_box};
  // Mirroring swaps the sides: with the axis at 400, x = 20 and a label 50 wide, the box 20..33
  // becomes 367..380 and the hit rectangle 20..88 becomes 312..380.
  if (auto a = mirror_axis()) {
    box = {*a - (x + k_box), y, *a - x, y + k_box};
    hit = {*a - hit.right, y, *a - hit.left, y + k_box};
  }
  return {box, hit};
}

void label_at(ImDrawList& painter, float x, float y, std::string_view shown, bool enabled) {
  caption(painter, x + k_label_gap, y + 10, shown, colour(enabled ? Role::text : Role::text_disabled));
}

// `paint` flips the bound value on a click and paints the mark; `state`
// then tells the tree whether the toggle is on.
template <class Paint, class State>
Response toggle(std::string_view kind, AccessRole role, float x, float y, std::string_view english,
                bool enabled, int fit_mode, float limit, Paint&& paint, State&& state) {
  // The order below matters: the label is fitted first because its shown width sets the hit
  // rectangle, and the click must be known before the mark is painted.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Callers that translate already pass a text the catalog does not know,
  // which comes back as it is.
  const std::string_view label = i18n::tr(english);
  // Mode 2 is first tried as mode 0; only when that had to cut the label is a split into two lines
  // attempted.
  FittedLabel fitted = fit_label(painter, x + k_label_gap, label, fit_mode == 2 ? 0 : fit_mode, limit);
  // Fit mode 2: a label too long for its line takes a second one below.
  std::string second;
  if (fit_mode == 2 && fitted.cut) {
    const float bound = column_text_x(painter.GetClipRectMin().x, painter.GetClipRectMax().x).second;
    const std::vector<std::string> lines = two_line_split(dialog_font(), label, bound - x - k_label_gap);
    // With any other number of lines the single cut line from above stays in use.
    if (lines.size() == 2) {
      const FittedLabel last = fit_label(painter, x + k_label_gap, lines[1], 0, limit);
      // The first line is taken as it was split. The cut flag, which later decides on the tooltip,
      // now speaks for the second line alone.
      fitted = {lines[0], last.cut};
      second = last.shown;
    }
  }
  // The wider of the two lines sets the width, so that a click on either lands in the hit
  // rectangle.
  const float width = std::max(layout_text(dialog_font(), fitted.shown), layout_text(dialog_font(), second));
  // The second baseline 13 points below the first, as the pages' paragraphs.
  const float line_step = 13;
  auto [box, hit] = place(x, y, width);
  if (!second.empty())
    hit.bottom += line_step;
  // The id is made from the kind and the box, not from the label, so a toggle whose text changes
  // keeps its focus and its press.
  Response response = ignore_enter_click(interact(hit, widget_id_at(kind, box), enabled));
  // The ring stands clear of the label's ascenders, descenders and last
  // letter: drawn over the hit rectangle itself it crossed them.
  if (response.focused)
    focus_ring(painter, hit.grown(3), size(theme::Size::radius));
  // Has to come before the report to the tree: this call may flip the value, and state() must then
  // read the new one.
  paint(painter, box, response);
  // Gets the whole label even when the screen shows a cut or split one.
  widget_info(response, role, label, enabled, state());
  label_at(painter, x, y, fitted.shown, enabled);
  if (!second.empty())
    label_at(painter, x, y + line_step, second, enabled);
  if (fitted.cut && response.hovered)
    text_tooltip(label);
  return response;
}

// A rect that senses the pointer's clicks only: no tab stop, no arrow
// target, and a press leaves the keyboard focus where it was.
Response click_only(Rect hit, ImGuiID id) {
  const ImRect bb(hit.left, hit.top, hit.right, hit.bottom);
  Response response{.id = id, .rect = hit};
  // Registered without a tab stop and without arrow navigation; the flag passed to ButtonBehavior
  // below covers the remaining way to gain focus, the press itself.
  winui::add_item(bb, id, nullptr, ImGuiItemFlags_NoTabStop | ImGuiItemFlags_NoNav);
  response.clicked =
      ImGui::ButtonBehavior(bb, id, &response.hovered, &response.held, ImGuiButtonFlags_NoNavFocus);
  // A click asked for by assistive technology counts like one of the pointer, wherever the pointer
  // is.
  if (take_access_request(id, AccessAction::click))
    response.clicked = true;
  return response;
}

} // namespace

// A disabled frame leaves `fill` unset, so callers must look at `has_fill` before they use it.
// States without a case of their own, such as open, get the normal colours.
CheckFrame check_frame_colours(ButtonState state) {
  const theme::Palette& p = theme_palette();
  switch (state) {
  case ButtonState::hot:
    return {true, p[Role::check_hot], p[Role::check_border_hot]};
  case ButtonState::pressed:
    return {true, p[Role::check_pressed], p[Role::check_border_pressed]};
  case ButtonState::disabled:
    return {false, {}, p[Role::check_border_disabled]};
  default:
    return {true, p[Role::check], p[Role::check_border]};
  }
}

theme::Color check_on_colour(ButtonState state) {
  const theme::Palette& p = theme_palette();
  switch (state) {
  case ButtonState::hot:
    return p[Role::check_on_hot];
  case ButtonState::pressed:
    return p[Role::check_on_pressed];
  case ButtonState::disabled:
    return p[Role::check_on_disabled];
  default:
    return p[Role::check_on];
  }
}

// Starts from the common frame and changes it by state. Disabled is decided first, so a disabled
// checked box gets only a new edge and never the tinted fill. When unchecked, hot and pressed
// share one edge colour.
CheckFrame breeze_check_colours(ButtonState state, bool checked) {
  CheckFrame frame = check_frame_colours(state);
  const theme::Palette& p = theme_palette();
  if (state == ButtonState::disabled) {
    frame.has_fill = false;
    if (checked)
      frame.edge = p[Role::check_on_disabled];
  } else if (checked) {
    const theme::Color on = check_on_colour(state);
    frame.edge = on;
    frame.fill = palette::mix(frame.fill, on, 0.3F);
  } else if (state == ButtonState::hot || state == ButtonState::pressed) {
    frame.edge = p[Role::check_on_hot];
  }
  return frame;
}

// The dot is a 5 x 5 square in the middle of the box whose corner radius of 2.5 makes it a circle.
// `width` matters to the tick only.
void gloss_mark(ImDrawList& painter, Rect box, bool radio, theme::Color c, float width) {
  if (radio) {
    const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const GradientStop stops[] = {{0, palette::mix(c, theme_palette()[Role::gloss], 0.45F)}, {1, c}};
    gradient_rect(painter, {cx - 2.5F, cy - 2.5F, cx + 2.5F, cy + 2.5F}, 2.5F, 2.5F, stops);
    return;
  }
  tick(painter, box, {{3, 6}, {5.5F, 8.5F}, {10, 3.5F}}, width, c);
}

// The look is checked before anything is drawn, so after a false answer the caller can paint a
// flat look on an untouched background.
bool paint_gloss_check(ImDrawList& painter, Rect box, bool checked, ButtonState state, bool radio) {
  const CheckLook look = check_look();
  if (look != CheckLook::luna && look != CheckLook::aero && look != CheckLook::aqua)
    return false;
  const theme::Palette& p = theme_palette();
  const bool disabled = state == ButtonState::disabled;
  // Half of the 13-point side, which turns the rounded rectangles below into circles; one path
  // thus serves boxes and radio buttons.
  const float r = radio ? 6.5F : check_radius();
  const CheckFrame frame = check_frame_colours(state);
  // The disabled frame has no fill, so the face needs a colour of its own here.
  const theme::Color face = disabled ? p[Role::field_disabled] : frame.fill;
  const theme::Color edge = frame.edge;
  const theme::Color on = check_on_colour(state);
  // Unlike `outline`, this takes the radius as an argument, since circles and inner rings need
  // other radii than the box.
  const auto rounded_outline = [&](Rect rect, float radius, theme::Color c, float width) {
    painter.AddRect(ImVec2(rect.left + width / 2, rect.top + width / 2),
                    ImVec2(rect.right - width / 2, rect.bottom - width / 2), to_imgui(c), radius, 0, width);
  };
  switch (look) {
  case CheckLook::aero: {
    painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), to_imgui(p[Role::field]),
                          r);
    rounded_outline(box, r, edge, border());
    // A selected radio button leaves out the inner shading, and its dot stands on the plain field.
    if (!(radio && checked)) {
      // Shrinking the box by 3 on each side leaves 7 points, so a radius of 3.5 makes the inner
      // shape a circle; in a check box it stays a square.
      const float inner = radio ? 3.5F : 0;
      const GradientStop stops[] = {{0, palette::mix(face, edge, 0.35F)}, {1, face}};
      gradient_rect(painter, box.grown(-3), inner, inner, stops);
    }
    if (checked)
      gloss_mark(painter, box, radio,
                 disabled ? p[Role::check_on_disabled]
                 : radio  ? on
                          : p[Role::check_mark],
                 2);
    break;
  }
  case CheckLook::luna: {
    // The shading starts inside the border, its radius reduced by the same amount to stay parallel
    // with it: a radius of 6.5 and a border of 1 give 5.5.
    const Rect inner = box.grown(-border());
    const float inner_r = std::max(r - border(), 0.0F);
    const GradientStop stops[] = {{0, palette::mix(face, edge, 0.18F)}, {1, face}};
    gradient_rect(painter, inner, inner_r, inner_r, stops);
    const theme::Color glow = p[Role::button_glow];
    // A glow colour with zero alpha turns the two rings off. The second ring lies one point inside
    // the first, with a smaller radius.
    if (state == ButtonState::hot && glow.a != 0) {
      rounded_outline(inner, std::round(std::max(r - 1, 0.0F)), glow, border());
      rounded_outline(inner.grown(-1), std::round(std::max(r - 2, 0.0F)), glow, border());
    }
    rounded_outline(box, r, edge, border());
    if (checked)
      gloss_mark(painter, box, radio, disabled ? p[Role::check_on_disabled] : on, 2.5F);
    break;
  }
  default: { // aqua
    // In this look the whole face takes the on colour when checked, so the mark is drawn in the
    // mark colour and the edge is derived from the face by lowering its lightness.
    const theme::Color shown = checked && !disabled ? on : face;
    const auto stops = gloss_stops(GlossStyle::aqua, shown, p[Role::gloss]);
    gradient_rect(painter, box, r, r, stops);
    rounded_outline(box, r, checked && !disabled ? palette::shift_lightness(shown, -0.15F) : edge, border());
    if (checked) {
      const theme::Color mark = disabled ? p[Role::check_on_disabled] : p[Role::check_mark];
      // The dot is flat here, where the other glossy looks use the shaded one of `gloss_mark`.
      if (radio)
        painter.AddCircleFilled(ImVec2((box.left + box.right) / 2, (box.top + box.bottom) / 2), 2.5F,
                                to_imgui(mark), 12);
      else
        gloss_mark(painter, box, false, mark, 2);
    }
    break;
  }
  }
  return true;
}

// Takes a logical position and mirrors it itself, unlike `paint_check_box`, whose box is already
// on screen.
void draw_mixed_box(ImDrawList& painter, float x, float y) {
  Rect box{x, y, x + k_box, y + k_box};
  if (auto a = mirror_axis())
    box = {*a - (x + k_box), y, *a - x, y + k_box};
  const theme::Palette& p = theme_palette();
  fill(painter, box, p[Role::check_on]);
  // Puts the bar on a half point whatever the fraction of y, which keeps the thin line even: y =
  // 10 and y = 10.3 both give 16.5.
  const float m = std::floor(y + 6.5F) + 0.5F;
  painter.AddLine(ImVec2(box.left + 3, m), ImVec2(box.right - 3, m), to_imgui(p[Role::check_mark]), 1.4F);
}

void paint_check_box(ImDrawList& painter, Rect box, bool checked, ButtonState state) {
  if (paint_gloss_check(painter, box, checked, state, false))
    return;
  const theme::Palette& p = theme_palette();
  const CheckFrame frame = check_frame_colours(state);
  const theme::Color on = check_on_colour(state);
  // Only the square look uses this: its edge turns to the accent colour under the pointer and
  // while pressed.
  const bool hot = state == ButtonState::hot || state == ButtonState::pressed;
  switch (flat_look()) {
  case CheckLook::square:
    if (frame.has_fill)
      fill(painter, box, frame.fill);
    outline(painter, box, hot ? p[Role::accent] : frame.edge, border());
    if (checked)
      tick(painter, box, {{2.5F, 6.5F}, {5.5F, 9.5F}, {10.5F, 3}}, 2,
           state == ButtonState::disabled ? p[Role::check_on_disabled] : on);
    break;
  case CheckLook::adwaita:
    if (checked) {
      // A checked box is a solid block without an outline; its disabled state shows through `on`,
      // which was picked by state.
      fill(painter, box, on);
      tick(painter, box, {{3, 6.5F}, {5.5F, 9}, {10, 4}}, 2, p[Role::check_mark]);
    } else {
      if (frame.has_fill)
        fill(painter, box, frame.fill);
      // The width is fixed at 2 in this look, whatever border the theme sets.
      outline(painter, box, frame.edge, 2);
    }
    break;
  case CheckLook::breeze: {
    const CheckFrame breeze = breeze_check_colours(state, checked);
    if (breeze.has_fill)
      fill(painter, box, breeze.fill);
    outline(painter, box, breeze.edge, border());
    if (checked)
      tick(painter, box, {{3, 6.5F}, {5.5F, 9}, {10, 4}}, 2,
           state == ButtonState::disabled ? p[Role::check_on_disabled] : p[Role::check_mark]);
    break;
  }
  default: // fluent
    if (checked) {
      fill(painter, box, on);
      tick(painter, box, {{3, 6.5F}, {5.5F, 9}, {10, 3.5F}}, 1.4F, p[Role::check_mark]);
    } else {
      if (frame.has_fill)
        fill(painter, box, frame.fill);
      outline(painter, box, frame.edge, border());
    }
    break;
  }
}

void paint_radio_circle(ImDrawList& painter, ImVec2 c, bool selected, ButtonState state) {
  // The glossy painter works on a box, so the 13 x 13 square around the centre is rebuilt for it.
  if (paint_gloss_check(painter, {c.x - 6.5F, c.y - 6.5F, c.x + 6.5F, c.y + 6.5F}, selected, state, true))
    return;
  const theme::Palette& p = theme_palette();
  const CheckLook look = flat_look();
  // Breeze keeps its ring when selected and adds a dot, so it is finished here, before the shared
  // code that fills the whole circle.
  if (look == CheckLook::breeze) {
    const CheckFrame breeze = breeze_check_colours(state, selected);
    if (breeze.has_fill)
      painter.AddCircleFilled(c, 6, to_imgui(breeze.fill), 24);
    painter.AddCircle(c, 5.5F, to_imgui(breeze.edge), 24, 1);
    if (selected)
      painter.AddCircleFilled(
          c, 2.5F,
          to_imgui(state == ButtonState::disabled ? p[Role::check_on_disabled] : p[Role::check_mark]), 12);
    return;
  }
  const CheckFrame frame = check_frame_colours(state);
  if (selected) {
    painter.AddCircleFilled(c, 6.5F, to_imgui(check_on_colour(state)), 24);
    // The dot grows under the pointer and shrinks under a press; 2.6 also serves the disabled
    // state.
    const float dot = state == ButtonState::hot ? 3.1F : state == ButtonState::pressed ? 2.1F : 2.6F;
    painter.AddCircleFilled(c, dot, to_imgui(p[Role::check_mark]), 12);
    return;
  }
  if (frame.has_fill)
    painter.AddCircleFilled(c, 6, to_imgui(frame.fill), 24);
  if (look == CheckLook::adwaita) {
    painter.AddCircle(c, 4.5F, to_imgui(frame.edge), 24, 2);
  } else {
    painter.AddCircle(c, 5.5F, to_imgui(frame.edge), 24, 1);
    // A press already shows a small dot in the edge colour, before the caller has changed the
    // selection.
    if (state == ButtonState::pressed)
      painter.AddCircleFilled(c, 2.1F, to_imgui(frame.edge), 12);
  }
}

// Clears only the click, so focus and hover still reach the painting. Key repeats count as presses
// too, so holding Enter does not toggle either.
Response ignore_enter_click(Response response) {
  if (response.focused && ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Enter]))
    response.clicked = false;
  return response;
}

// In mode 1, a visible bound of 300 and a limit of 250 give min(300, 245) = 245, so a label from
// 36 has 209 points of room. A label exactly that wide stays whole. Other modes ignore `limit`.
FittedLabel fit_label(ImDrawList& painter, float label_x, std::string_view label, int fit_mode, float limit) {
  float bound = column_text_x(painter.GetClipRectMin().x, painter.GetClipRectMax().x).second;
  if (fit_mode == 1)
    bound = std::min(bound, limit - 5);
  const float room = bound - label_x;
  if (layout_text(dialog_font(), label) <= room)
    return {std::string(label), false};
  // The room is negative when the label would start beyond the bound; it is then cut to a width of
  // 0.
  return {elide_to_width(dialog_font(), label, std::max(room, 0.0F)), true};
}

Response check_box(float x, float y, bool& value, std::string_view label, bool enabled, int fit_mode,
                   float limit) {
  return toggle(
      "check-light", AccessRole::checkbox, x, y, label, enabled, fit_mode, limit,
      [&](ImDrawList& painter, Rect box, const Response& r) {
        // Flipped before painting, so the new mark appears in the same frame as the click.
        if (r.clicked)
          value = !value;
        paint_check_box(painter, box, value, state_of(r));
      },
      [&] { return value; });
}

Response radio_button(float x, float y, bool selected, std::string_view label, bool enabled, int fit_mode,
                      float limit) {
  return toggle(
      "radio-light", AccessRole::radio, x, y, label, enabled, fit_mode, limit,
      [&](ImDrawList& painter, Rect box, const Response& r) {
        // Never changes the selection: the caller acts on the response's click, and this frame
        // still paints the state it was given.
        paint_radio_circle(painter, ImVec2(box.left + 6.5F, box.top + 6.5F), selected, state_of(r));
      },
      [&] { return selected; });
}

bool check_square(float x, float y, bool& value, std::string_view access_label, std::string_view key,
                  std::uint64_t index) {
  const Rect box = on_screen({x, y, x + k_box, y + k_box});
  const ImGuiID seed = ImGui::GetCurrentWindow()->GetID(key.data(), key.data() + key.size());
  // The row's index is hashed on top of the key's id, so squares of one list stay apart. The
  // clickable area reaches 2 points beyond the box on each side, 17 x 17 in all.
  Response response = click_only(box.grown(2), ImHashData(&index, sizeof index, seed));
  if (response.clicked)
    value = !value;
  // Reported and painted after the flip, so both show the new value.
  widget_info(response, AccessRole::checkbox, access_label, true, value);
  paint_check_box(*ImGui::GetWindowDrawList(), box, value, state_of(response));
  return response.clicked;
}

// Paints nothing and reports no role. The id hangs on the key, not on the rectangle.
Response toggle_on_click(Rect rect, std::string_view key, bool& value) {
  Response response = click_only(on_screen(rect), child_id("caption", key));
  if (response.clicked)
    value = !value;
  return response;
}

// Does nothing unless a button of the group has the focus, which also covers an empty group.
std::optional<std::size_t> radio_group_arrows(std::span<const Response> group) {
  const auto focused = std::ranges::find_if(group, [](const Response& r) { return r.focused; });
  if (focused == group.end())
    return std::nullopt;
  keep_keys(*ImGui::GetCurrentContext(), *focused, true, true, false);
  const ImGuiIO& io = ImGui::GetIO();
  int step = 0;
  // Down and Right win over Up and Left when both arrive in one frame.
  if (key_pressed(io.KeyMap[ImGuiKey_DownArrow]) || key_pressed(io.KeyMap[ImGuiKey_RightArrow]))
    step = 1;
  else if (key_pressed(io.KeyMap[ImGuiKey_UpArrow]) || key_pressed(io.KeyMap[ImGuiKey_LeftArrow]))
    step = -1;
  if (step == 0)
    return std::nullopt;
  const std::size_t n = group.size();
  std::size_t at = static_cast<std::size_t>(focused - group.begin());
  // Adding n - 1 steps back without going below zero: from 0 among 4, (0 + 3) % 4 = 3. At most n -
  // 1 buttons are tried, so the walk ends before it returns to the focused one, and gives nothing
  // when all others are disabled.
  for (std::size_t walked = 1; walked < n; ++walked) {
    at = (at + (step > 0 ? 1 : n - 1)) % n;
    if (group[at].enabled) {
      // Only the focus moves here; the caller selects the button of the returned index.
      ImGui::SetFocusID(group[at].id, ImGui::GetCurrentWindow());
      return at;
    }
  }
  return std::nullopt;
}

} // namespace tov::winui
