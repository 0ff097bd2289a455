/*
 * Turns a rectangle and a label into a push button, or a text into a link, once a frame.
 * `push_button` derives an id from the rectangle, lets `interact` settle focus, hover and clicks,
 * and only then picks the state, its colours, the face and the label, because the painting depends
 * on the response. An access key can still set `clicked` after the face is painted, so the
 * response is final only on return. What this code itself remembers between calls is one frame
 * number in the root window's storage, which marks an Enter as used.
 */
#include "app/winui/button.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <imgui_internal.h>

#include "app/theme/palette.hpp"
#include "app/winui/access.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/gradient.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/text.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

using theme::Role;

int whole_point(float value) {
  if (std::isnan(value))
    return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0F, 2147483520.0F));
}

// The looks whose default face is filled with the accent, as the accent
// kind always is.
bool accent_filled(ButtonKind kind, ButtonLook look) {
  // `button_colours` and the focus ring in `push_button` both ask this, so that the ring's colour
  // follows the face it lies on.
  return kind == ButtonKind::accent ||
         (kind == ButtonKind::default_ && (look == ButtonLook::aqua || look == ButtonLook::oressa));
}

ButtonColours accent_face(ButtonState state, const theme::Palette& p) {
  const bool pressed = state == ButtonState::pressed;
  ButtonColours c;
  c.face = pressed                     ? p[Role::button_accent_pressed]
           : state == ButtonState::hot ? p[Role::button_accent_hot]
                                       : p[Role::button_accent];
  // An edge equal to the face blends into it, and `paint_button_face` skips the stroke altogether
  // for the oressa look.
  c.edge = c.face;
  c.edge_bottom = pressed ? c.face : p[Role::button_accent_bottom];
  c.text = pressed ? p[Role::button_accent_text_pressed] : p[Role::button_accent_text];
  return c;
}

// The aqua and oressa buttons get half their height, rounded down: 21 points high gives 10, almost
// a semicircle at each end.
float corner_radius(FaceShape shape, ButtonLook look, float height) {
  float r = 0;
  switch (shape) {
  case FaceShape::button:
    if (look == ButtonLook::fluent || look == ButtonLook::breeze)
      r = size(theme::Size::radius);
    else if (look == ButtonLook::luna || look == ButtonLook::aero)
      r = size(theme::Size::radius_button);
    else
      r = std::floor(height / 2);
    break;
  case FaceShape::part:
    // A third of the height caps the radius of low parts: at 12 points high it is at most 4.
    r = std::min(size(theme::Size::radius), std::floor(height / 3));
    break;
  case FaceShape::plain:
    r = size(theme::Size::radius);
    break;
  }
  return std::clamp(std::round(r), 0.0F, 255.0F);
}

} // namespace

ButtonColours button_colours(ButtonKind kind, ButtonState state, const theme::Palette& p, ButtonLook look) {
  const bool accent_row = accent_filled(kind, look);
  // A disabled state never gets the accent face, not even for the accent kind; it goes on to the
  // plain colours below.
  if (accent_row && state != ButtonState::disabled) {
    ButtonColours c = accent_face(state, p);
    if (kind == ButtonKind::default_ && look == ButtonLook::aqua)
      c.edge = palette::shift_lightness(c.face, -0.12F);
    return c;
  }
  ButtonColours c;
  c.face = state == ButtonState::disabled  ? p[Role::button_disabled]
           : state == ButtonState::pressed ? p[Role::button_pressed]
           : state == ButtonState::hot     ? p[Role::button_hot]
                                           : p[Role::button];
  c.text = state == ButtonState::disabled  ? p[Role::text_disabled]
           : state == ButtonState::pressed ? p[Role::button_text_pressed]
                                           : p[Role::button_text];
  // Kind and state are tested apart: the disabled kind passed with another state gets the disabled
  // border, while its face and text still follow the state.
  if (kind == ButtonKind::disabled || state == ButtonState::disabled) {
    c.edge = c.edge_bottom = p[Role::button_disabled_border];
    return c;
  }
  if (kind == ButtonKind::default_) {
    c.edge = p[Role::button_default_border];
    c.edge_bottom = p[Role::button_default_bottom];
  } else {
    c.edge = p[Role::button_border];
    c.edge_bottom = p[Role::button_bottom];
  }
  // Comes after the kind has chosen its edges, because in these two looks hovering or pressing
  // replaces even the default button's border.
  if ((look == ButtonLook::breeze || look == ButtonLook::aero) &&
      (state == ButtonState::hot || state == ButtonState::pressed))
    c.edge = c.edge_bottom = p[Role::accent];
  // Has to follow every other choice of edge, as it copies the final one: a pressed button shows
  // no separate bottom line.
  if (state == ButtonState::pressed)
    c.edge_bottom = c.edge;
  return c;
}

float paint_button_face(ImDrawList& painter, Rect rect, ButtonKind kind, ButtonState state,
                        const ButtonColours& c, FaceShape shape) {
  // The look is read from the theme here and not passed in, so the caller must have picked `c` for
  // this same look.
  const auto look = static_cast<ButtonLook>(control(theme::Control::button));
  const float r = corner_radius(shape, look, rect.height());
  const float border = std::max(size(theme::Size::border), 1.0F);
  const ImVec2 min(rect.left, rect.top), max(rect.right, rect.bottom);
  // A stroke spreads to both sides of its path; moving the path in by half the border keeps the
  // outline within `rect`.
  const ImVec2 inner_min(rect.left + border / 2, rect.top + border / 2);
  const ImVec2 inner_max(rect.right - border / 2, rect.bottom - border / 2);
  if (look == ButtonLook::luna || look == ButtonLook::aero || look == ButtonLook::aqua) {
    // The glossy looks: a vertical gradient over the face instead of a flat
    // fill, and for "luna" a glow inside the edge.
    const GlossStyle style = look == ButtonLook::luna   ? GlossStyle::luna
                             : look == ButtonLook::aero ? GlossStyle::aero
                                                        : GlossStyle::aqua;
    const auto stops = gloss_stops(style, c.face, theme_palette()[Role::gloss]);
    gradient_rect(painter, rect, r, r, stops);
    theme::Color edge = c.edge;
    if (look == ButtonLook::luna) {
      std::optional<theme::Color> glow;
      if (state == ButtonState::hot) {
        glow = theme_palette()[Role::button_glow];
      } else if ((state == ButtonState::normal || state == ButtonState::open) &&
                 kind == ButtonKind::default_) {
        // The default button at rest glows in its own edge colour and takes
        // the plain edge round it.
        glow = c.edge;
        edge = theme_palette()[Role::button_border];
      }
      // A palette turns the glow off with a fully transparent colour.
      if (glow && glow->a != 0) {
        // The glow sits inside the outline. With a border of 1, a face from 0 to 73 gives 1 to 72
        // here, and the stroke's rectangle runs from 2 to 71. Its radius shrinks by the border
        // too, but not below zero.
        const Rect in = rect.grown(-border);
        painter.AddRect(ImVec2(in.left + 1, in.top + 1), ImVec2(in.right - 1, in.bottom - 1), to_imgui(*glow),
                        std::round(std::max(r - border, 0.0F)), 0, 2);
      }
    }
    // Drawn last, so that the outline lies over the gradient and the glow.
    painter.AddRect(inner_min, inner_max, to_imgui(edge), r, 0, border);
    return r;
  }
  painter.AddRectFilled(min, max, to_imgui(c.face), r);
  if (look == ButtonLook::oressa) {
    if (!(c.edge == c.face))
      painter.AddRect(inner_min, inner_max, to_imgui(c.edge), r, 0, border);
    return r;
  }
  painter.AddRect(inner_min, inner_max, to_imgui(c.edge), r, 0, border);
  if (look == ButtonLook::fluent || look == ButtonLook::breeze) {
    // The bottom line stops short of the rounded corners: by the radius on a part, by 3 points on
    // other shapes. Parts lower than 14 points get none. Only these two looks use `edge_bottom`.
    const float inset = shape == FaceShape::part ? r : 3;
    if (shape != FaceShape::part || rect.height() >= 14)
      fill_rect(painter, {rect.left + inset, rect.bottom - 1, rect.right - inset, rect.bottom},
                c.edge_bottom);
  }
  return r;
}

float draw_button_face(ImDrawList& painter, Rect rect, ButtonState state) {
  const auto look = static_cast<ButtonLook>(control(theme::Control::button));
  const ButtonKind kind = state == ButtonState::disabled ? ButtonKind::disabled : ButtonKind::normal;
  const theme::Palette& palette = theme_palette();
  // `button_colours` has no case for the open state and would answer with the resting colours, so
  // it is asked for the hot ones and the accent edge is set afterwards. The painter still receives
  // the real state.
  ButtonColours colours =
      button_colours(kind, state == ButtonState::open ? ButtonState::hot : state, palette, look);
  if (state == ButtonState::open)
    colours.edge = colours.edge_bottom = palette[Role::accent];
  return paint_button_face(painter, rect, kind, state, colours, FaceShape::plain);
}

AccessLabel access_label(std::string_view label) {
  // Only the first mark counts: "Save &as" becomes "Save as" with offset 5, where the "a" now
  // stands. A mark at the very end has no character to point at and stays in the text as it is.
  const auto mark = label.find('&');
  if (mark == std::string_view::npos || mark + 1 == label.size())
    return {std::string(label), std::nullopt};
  std::string shown(label.substr(0, mark));
  shown += label.substr(mark + 1);
  return {std::move(shown), mark};
}

// The place is the identity: a button that moves by a whole point gets a new id, and with it loses
// focus or a press in progress. Two widgets of one kind at the same corner in one window would
// share an id, so `kind` must tell them apart.
ImGuiID widget_id_at(std::string_view kind, Rect rect) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const int corner[2] = {whole_point(rect.left), whole_point(rect.top)};
  ImGuiID seed = window->GetID(kind.data(), kind.data() + kind.size());
  return ImHashData(corner, sizeof corner, seed);
}

void pass_focus_if_disabled(ImGuiID id, bool enabled) {
  // A disabled control never keeps the focus: it goes on to the next one.
  if (!enabled)
    pass_focus_on(id);
}

void focus_on_press(ImGuiID id, const Response& response) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Focus is set only when it is elsewhere, so holding the button down does not set it again every
  // frame.
  if (response.held && (g.NavId != id || g.NavWindow != ImGui::GetCurrentWindow()))
    ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
}

Response interact(Rect hit, ImGuiID id, bool enabled, TabStop tab_stop) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect bb(hit.left, hit.top, hit.right, hit.bottom);
  Response response{.id = id, .enabled = enabled, .rect = hit};
  const ImGuiItemFlags flags = !enabled                   ? ImGuiItemFlags_Disabled
                               : tab_stop == TabStop::yes ? ImGuiItemFlags_Inputable
                                                          : ImGuiItemFlags_NoTabStop;
  winui::add_item(bb, id, nullptr, flags);
  // `LastItemData` describes the item added last, so this has to directly follow `add_item`.
  // Arriving by Tab also turns the focus highlight on.
  if (enabled && (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing)) {
    ImGui::SetFocusID(id, window);
    g.NavDisableHighlight = false;
  }
  if (enabled)
    response.clicked = ImGui::ButtonBehavior(bb, id, &response.hovered, &response.held);
  // Assistive technology clicks and focuses a control as the keyboard does.
  if (enabled && take_access_request(id, AccessAction::focus))
    ImGui::SetFocusID(id, window);
  // `ButtonBehavior` can report a control reached by keyboard as hovered; asking again keeps
  // `hovered` to the pointer. A disabled control still reports the pointer over it, which lets a
  // cut label show its tooltip.
  if (enabled && take_access_request(id, AccessAction::click))
    response.clicked = true;
  else if (enabled)
    response.hovered = ImGui::ItemHoverable(bb, id);
  else
    response.hovered = pointer_rests_on(hit);
  // Read after the Tab and assistive focus changes above, so a control that has just gained the
  // focus can take Space in this same frame.
  response.focused = enabled && g.NavId == id && g.NavWindow == window;
  if (enabled && tab_stop == TabStop::yes)
    offer_arrow_focus(id, hit);
  // Space on the focused control clicks it, as the pointer does.
  if (response.focused && take_key_press(g.IO.KeyMap[ImGuiKey_Space]))
    response.clicked = true;
  pass_focus_if_disabled(id, enabled);
  focus_on_press(id, response);
  return response;
}

namespace {
ImGuiID enter_taken_slot() {
  return ImHashStr("button-took-enter");
}
} // namespace

bool enter_taken_by_button() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // The stamp needs no clearing: one left in frame 120 no longer matches in frame 121, and -1
  // stands for none. It is kept on the root window, so child windows share it. Ask after the
  // window's buttons have run, or this frame's stamp is not there yet.
  return ImGui::GetCurrentWindow()->RootWindow->StateStorage.GetInt(enter_taken_slot(), -1) == g.FrameCount;
}

void as_default_button(Response& response) {
  // Noted even when disabled, with that fact passed along; the pending press is then left untaken,
  // because the test below stops at `enabled`.
  note_default_button(response.id, response.enabled);
  // The window's Enter of the last frame, which no control took.
  if (response.enabled && take_default_press(response.id))
    response.clicked = true;
}

Response push_button(Rect rect, std::string_view label, ButtonKind kind, bool is_default) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool enabled = kind != ButtonKind::disabled;
  Response response = interact(rect, widget_id_at("button", rect), enabled);
  // The first control of a new window holds the focus without the user
  // having put it there ("Open folder" before a notice's OK): Enter is the
  // default button's.
  if (response.focused && !holds_opening_focus(response.id) && key_pressed(g.IO.KeyMap[ImGuiKey_Enter])) {
    response.clicked = true;
    response.took_enter = true;
    // The Enter is this button's alone, however the focus came to it (a
    // click leaves it there with no cue shown): the window's own Enter does
    // not answer it as well.
    ImGui::GetCurrentWindow()->RootWindow->StateStorage.SetInt(enter_taken_slot(), g.FrameCount);
  }
  if (is_default)
    as_default_button(response);

  const auto look = static_cast<ButtonLook>(control(theme::Control::button));
  // A press dragged off the button shows the normal face, since `pressed` needs both held and
  // hovered.
  const ButtonState state = !enabled                            ? ButtonState::disabled
                            : response.held && response.hovered ? ButtonState::pressed
                            : response.hovered                  ? ButtonState::hot
                                                                : ButtonState::normal;
  const theme::Palette& palette = theme_palette();
  const ButtonColours colours = button_colours(kind, state, palette, look);
  const float r = paint_button_face(painter, rect, kind, state, colours, FaceShape::button);

  AccessLabel text = access_label(label);
  const Font font = dialog_font();
  bool cut = false;
  // The label keeps 2 points free on each side. A shortened one loses its access character, and
  // with it the underline and the Alt key, as both depend on `text.access`.
  if (layout_text(font, text.shown) > rect.width() - 4) {
    text = {elide_to_width(font, text.shown, rect.width() - 4), std::nullopt};
    cut = true;
  }
  const LaidText laid = layout_text_dir(font, text.shown);
  const float h = rect.height();
  const float x = std::round((rect.left + rect.right) / 2 - laid.width / 2);
  // Steps with the height: 21 points or less puts the baseline 13 below the top, 24 puts it at 8 +
  // 7 = 15. A bare ellipsis sits just below the middle instead.
  const float baseline = text::trim_ascii(text.shown) == k_ellipsis ? rect.top + std::round(h / 2) + 1
                         : h <= 21                                  ? rect.top + 13
                                                                    : rect.top + std::floor((h - 8) / 2) + 7;
  place_text(painter, x, baseline, laid, colours.text);
  if (text.access) {
    const auto [x0, x1] =
        access_key_span(font, text.shown, char_count(text.shown.substr(0, *text.access)), x);
    // Shown once the keyboard opened a menu in this window, or always when
    // the palette says so; holding Alt alone shows none.
    if (chrome::access_keys_visible(g))
      fill_rect(painter, {x0, baseline + 3, x1 + 1, baseline + 4}, colours.text);
    const std::string_view shown = text.shown;
    // Offsets are in bytes but a character may take several, so the end is found by counting one
    // character on from the mark.
    const std::size_t key_end = char_offset(shown, char_count(shown.substr(0, *text.access)) + 1);
    if (enabled && access_key_pressed(shown.substr(*text.access, key_end - *text.access)))
      response.clicked = true;
  }
  widget_info(response, AccessRole::button, i18n::tr(label), enabled, std::nullopt);
  // A face filled with the accent (the focus ring's own colour in most
  // looks) takes the ring in its text colour, which the face is made to
  // carry: in the focus colour it could not be seen.
  if (response.focused || (is_default && g.NavId == 0)) {
    if (accent_filled(kind, look))
      focus_ring(painter, rect.grown(-2), std::max(r - 2, 0.0F), colours.text);
    else
      focus_ring(painter, rect.grown(-2), std::max(r - 2, 0.0F));
  }
  if (cut && response.hovered) {
    // The tooltip starts from the full label again, as `text` now holds the shortened one.
    // `access_label` removes a single mark, so any others are erased here.
    std::string tip = access_label(label).shown;
    std::erase(tip, '&');
    text_tooltip(tip);
  }
  return response;
}

Response button(Rect rect, std::string_view english, ButtonKind kind, bool is_default, bool add_access_mark,
                std::size_t access_char_index) {
  std::string label(i18n::tr(english));
  // A text equal to the English counts as untranslated, even when a translation happens to be the
  // same word. "Open" with index 0 becomes "&Open".
  if (add_access_mark && label == english)
    label.insert(char_offset(label, access_char_index), 1, '&');
  return push_button(rect, label, kind, is_default);
}

bool link(float x, float y, std::string_view english, std::string_view key) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const std::string_view text = i18n::tr(english);
  const theme::Color c = colour(Role::link);
  // The caption is painted first because the rectangle it returns serves as the hit area and
  // places the underline and the focus ring.
  const Rect rect = caption(painter, x, y, text, c);
  const Response response = interact(rect, child_id("link", key), true);
  if (response.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    painter.AddLine(ImVec2(rect.left, rect.bottom + 0.5F), ImVec2(rect.right, rect.bottom + 0.5F),
                    to_imgui(c));
  }
  widget_info(response, AccessRole::link, text, true, std::nullopt);
  if (response.focused)
    focus_ring(painter, rect.grown(2), size(theme::Size::radius));
  return response.clicked;
}

} // namespace tov::winui
