/*
 * Runs a drop-down box whose only lasting state is kept between frames: an open flag and a
 * dismissal point in the toolkit window's storage, and the recently typed text per box. Each frame
 * the box gathers clicks, keys and assistive requests into an open flag and a possible choice,
 * paints itself, then runs the list through the menu driver while open. The caller owns the
 * current index and gets an answer only when it should change. The click that dismissed a list is
 * remembered by its position, so that the same click does not open the list again.
 */
#include "app/winui/combo_box.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/winui/menu.hpp"
#include "app/winui/menu_popup.hpp"

#include "app/winui/access.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "app/winui/type_ahead.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

using theme::Role;

// This storage belongs to the current toolkit window, so what is written in one window is found
// only while that window is current.
ImGuiStorage& combo_memory() {
  return *ImGui::GetStateStorage();
}

ImGuiID child(ImGuiID seed, std::string_view name) {
  return ImHashStr(name.data(), name.size(), seed);
}

// Each native window has its own toolkit context, with one viewport.
constexpr ImGuiID k_this_viewport = 0;

// The id source of the box's list for the menu driver.
std::string popup_name(ImGuiID combo) {
  // Uses the low 16 bits of the id, padded to four digits: 0x1234002F gives "combo-light-002F".
  // The name is the same in each frame, which ties an armed highlight to its list.
  return fmt::format("combo-light-{:04X}", combo & 0xFFFFU);
}

// Type-ahead for the focused closed box: the match of what was typed in the
// last second, or none.
std::optional<std::size_t> type_ahead(ImGuiID combo, std::span<const std::string_view> items,
                                      std::size_t current) {
  // What each box was typed lately.
  static std::unordered_map<ImGuiID, TypeAheadMemory> typed_by_box;
  // The first use of a box creates its empty memory, which then lives on across frames.
  const std::optional<std::string> text =
      type_ahead_search(typed_by_box[combo], typed_this_frame(), ImGui::GetTime());
  if (!text)
    return std::nullopt;
  // Matching runs on the translated items in lower case, so the user types what the box shows.
  std::vector<std::string> shown;
  shown.reserve(items.size());
  for (std::string_view item : items)
    shown.push_back(text::lower(i18n::tr(item)));
  return type_ahead_match(shown, current, *text);
}

} // namespace

void note_dismiss_click(float x, float y) {
  chrome::set_dismissal_point(combo_memory(), k_this_viewport, ImVec2(x, y));
}

// `rect` is in screen points, its edges included. Clicks from the keyboard or assistive technology
// pass through, because only a pointer click can be the one that dismissed the list.
Response swallow_dismiss_click(Response response, Rect rect) {
  const std::optional<ImVec2> point = chrome::dismissal_point(combo_memory(), k_this_viewport);
  if (!point)
    return response;
  const float x = point->x;
  const float y = point->y;
  const bool inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
  ImGuiIO& io = ImGui::GetIO();
  const bool pointer_click = ImGui::IsMouseReleased(0) || ImGui::IsMouseClicked(0);
  if (response.clicked && pointer_click && inside) {
    response.clicked = false;
    chrome::clear_dismissal_point(combo_memory(), k_this_viewport);
    return response;
  }
  const bool any_down =
      std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; });
  const bool any_released =
      std::any_of(std::begin(io.MouseReleased), std::end(io.MouseReleased), [](bool r) { return r; });
  // A press may dismiss the list while the click arrives frames later, on release. The point is
  // therefore kept while a button is down or just released, and dropped in the first frame without
  // either.
  if (!any_down && !any_released)
    chrome::clear_dismissal_point(combo_memory(), k_this_viewport);
  return response;
}

// Spans 8 points from x and is symmetric, so callers only move it for right-to-left.
void combo_chevron(ImDrawList& painter, float x, float y, bool enabled) {
  const ImVec2 points[3] = {{x + 0.5F, y + 0.5F}, {x + 4, y + 4}, {x + 7.5F, y + 0.5F}};
  painter.AddPolyline(points, 3, to_imgui(colour(enabled ? Role::chevron : Role::chevron_disabled)), 0, 1.2F);
}

// `x` is the edge where reading starts: the left end of the text, or its right end inside a
// right-to-left region, where the width is taken off first.
Rect paint_text_mirrored(ImDrawList& painter, std::string_view text, float x, float y, Font font,
                         theme::Color colour) {
  const LaidText laid = layout_text_dir(font, text);
  if (mirror_axis())
    x -= laid.width;
  return place_text(painter, std::round(x), y, laid, colour);
}

void draw_menu_frame(ImDrawList& painter, Rect rect) {
  const float r = std::clamp(std::round(size(theme::Size::radius_flyout)), 0.0F, 255.0F);
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                        to_imgui(colour(Role::menu)), r);
  painter.AddRect(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                  to_imgui(colour(Role::menu_border)), r, 0, 1);
}

// Later sources override earlier ones: keys, then a value set by text, then a choice clicked
// through assistive technology, then the list itself. Choosing the current item gives no answer.
std::optional<std::size_t> combo_box(Rect rect, std::span<const std::string_view> items, std::size_t current,
                                     bool enabled, std::string_view id) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // `combo_list_open` repeats this chain of ids, so the names here and there must stay the same.
  const ImGuiID combo = child(ImGui::GetCurrentWindow()->GetID("combo-light"), id);
  const ImGuiID widget = child(combo, "button");
  const ImGuiID open_slot = child(combo, "open");
  const bool rtl = mirror_axis().has_value();

  const std::string popup = popup_name(combo);
  // A disabled box counts as closed, and the flag saved at the end is then false, so disabling it
  // closes its list for good.
  const bool list_was_open = enabled && combo_memory().GetBool(open_slot, false);
  // The dismissing click has to be swallowed before the toggle below; else a click on the box of
  // an open list would close and at once reopen it.
  Response response = swallow_dismiss_click(interact(rect, widget, enabled), rect);
  keep_keys(*ImGui::GetCurrentContext(), response, false, true, false);

  bool open = list_was_open;
  std::optional<std::size_t> chosen;
  const bool enter_pressed = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], false);
  const std::size_t len = items.size();
  // Enter can click a focused box as well; ignoring it here keeps the list shut.
  if (response.clicked && !enter_pressed) {
    open = !open;
    // The list opens on the current item, so that Down goes to the next.
    if (open && current < len)
      chrome::arm_menu_highlight(popup, chrome::KeyboardState{current, std::nullopt});
  }
  // The check for a non-empty list keeps `len - 1` from wrapping round.
  if (!open && enabled && len > 0 && response.focused) {
    const std::size_t last = len - 1;
    // Tested before the plain arrows, so that Alt+Down opens the list and does not move the
    // choice. F4 is tried only without modifiers.
    const bool alt_down = io.KeyAlt && take_key_press(io.KeyMap[ImGuiKey_DownArrow]);
    const bool f4 = !alt_down && !io.KeyAlt && !io.KeyCtrl && !io.KeyShift && take_key_press(k_key_f4);
    if (alt_down || f4) {
      // Opened from the keyboard: on the current item, access keys shown.
      chrome::show_access_keys(*ImGui::GetCurrentContext());
      chrome::arm_menu_highlight(popup, chrome::KeyboardState{std::min(current, last), std::nullopt});
      open = true;
    } else {
      // Both ends stop and do not wrap. A `current` past the end counts as no selection: with 9 of
      // 5 items, Up gives min(9, 5) - 1 = 4, the last.
      std::optional<std::size_t> moved;
      if (key_pressed(io.KeyMap[ImGuiKey_DownArrow]))
        moved = std::min(current + 1, last);
      else if (key_pressed(io.KeyMap[ImGuiKey_UpArrow]))
        moved = current == 0 ? 0 : std::min(current, len) - 1;
      else if (key_pressed(io.KeyMap[ImGuiKey_Home]))
        moved = 0;
      else if (key_pressed(io.KeyMap[ImGuiKey_End]))
        moved = last;
      // Typed text is looked at only if no movement key was pressed.
      if (!moved)
        moved = type_ahead(combo, items, current);
      if (moved && *moved != current)
        chosen = moved;
    }
  }

  // Assistive technology: a value set by its text (the translated or the
  // English one), which wins over the keys; expand and collapse.
  if (enabled) {
    // The first match ends the search. If it is the current item, a choice made by the keys is
    // withdrawn; without a match that choice stands.
    if (auto request = take_access_request(widget, AccessAction::set_value)) {
      const std::string_view wanted = tov::text::trim(request->value);
      for (std::size_t i = 0; i < len; ++i)
        if (i18n::tr(items[i]) == wanted || items[i] == wanted) {
          chosen = i != current ? std::optional<std::size_t>(i) : std::nullopt;
          break;
        }
    }
    // Both requests are taken before either is acted on, so none is left over for a later frame;
    // collapse wins if both came.
    const bool expand = take_access_request(widget, AccessAction::expand).has_value();
    const bool collapse = take_access_request(widget, AccessAction::collapse).has_value();
    if (collapse)
      open = false;
    else if (expand)
      open = true;
  }

  ButtonState face = !enabled                            ? ButtonState::disabled
                     : response.held && response.hovered ? ButtonState::pressed
                     : response.hovered                  ? ButtonState::hot
                                                         : ButtonState::normal;
  // Pressed and disabled keep their own faces even while the list is open.
  if (open && (face == ButtonState::normal || face == ButtonState::hot))
    face = ButtonState::open;
  const float radius = draw_button_face(painter, rect, face);

  std::vector<std::string> names;
  names.reserve(len);
  for (std::string_view item : items)
    names.emplace_back(i18n::tr(item));
  const std::string shown = current < len ? names[current] : std::string();
  combo_widget_info(response, shown, enabled);
  // A choice clicked by assistive technology is chosen as by its text.
  if (const auto picked = combo_choices(response, names, current, open && enabled))
    chosen = *picked != current ? picked : std::nullopt;
  const Font font = dialog_font();
  // Of a width of 120, 96 remain for the text: it starts 5 points in and ends at 101, 6 short of
  // the chevron at 107.
  const std::string cut = elide_to_width(font, shown, rect.width() - 24);
  const theme::Color ink = colour(enabled ? Role::text : Role::text_disabled);
  const float text_x = rtl ? rect.right - 5 : rect.left + 5;
  // The text and the chevron sit in the middle of a box much taller than
  // the classic 21 points (a design look's), as a text field's text does;
  // in one a few points taller they are within a point of it already.
  const float down = rect.height() > 24 ? std::floor((rect.height() - 21) / 2) : 0.0F;
  // At a height of 32, `down` is floor(11 / 2) = 5, so the text goes to 18 below the top; up to 24
  // it stays at 13.
  const Rect placed = paint_text_mirrored(painter, cut, text_x, rect.top + 13 + down, font, ink);
  // No tip while the list is open, since the list already shows the items.
  if (cut != shown && !open)
    full_text_tip_d(placed, "combo-light-label", id, shown);
  combo_chevron(painter, rtl ? rect.left + 5 : rect.right - 13, rect.top + 8 + down, enabled);
  // The ring lies 3 points inside the face, its radius reduced by as much to run parallel with the
  // corners.
  if (response.focused)
    focus_ring(painter, rect.grown(-3), std::max(radius - 3, 0.0F));

  if (open && enabled) {
    // Every "&" doubled: an item's text forms no access key.
    std::vector<std::string> labels;
    // All labels are finished before the entries are built, and they outlive the menu call below.
    labels.reserve(len);
    for (std::size_t i = 0; i < len; ++i) {
      std::string label;
      for (char c : names[i]) {
        label += c;
        if (c == '&')
          label += '&';
      }
      labels.push_back(std::move(label));
    }
    std::vector<chrome::MenuEntry> entries;
    entries.reserve(len);
    for (std::size_t i = 0; i < len; ++i)
      entries.push_back(chrome::MenuEntry::radio(labels[i], i, i == current));
    // Runs in each frame the list is open, hung from the box's bottom at the edge where reading
    // starts.
    const chrome::MenuOutcome outcome =
        chrome::menu_popup(popup, rtl ? rect.right : rect.left, rect.bottom, entries);
    // The action is the item's index, given to the entry above. Chosen or dismissed, the list
    // closes and the focus returns to the box, so the keys work on it again.
    if (outcome.kind == chrome::MenuOutcome::Kind::chosen) {
      open = false;
      if (outcome.action != current)
        chosen = static_cast<std::size_t>(outcome.action);
      ImGui::SetFocusID(widget, ImGui::GetCurrentWindow());
    } else if (outcome.kind == chrome::MenuOutcome::Kind::dismissed) {
      open = false;
      ImGui::SetFocusID(widget, ImGui::GetCurrentWindow());
    }
    // Enter chose or closed the list; it never reaches the dialog's default.
    (void)take_key_press(io.KeyMap[ImGuiKey_Enter]);
  }
  // Saved last, after clicks, keys, requests and the list have all had their say; the next frame
  // starts from it.
  combo_memory().SetBool(open_slot, open && enabled);
  set_access_expanded(widget, open && enabled);
  return chosen;
}

// Reads the flag as the box last saved it, so before the box runs in a frame this is the previous
// frame's state. Must be called in the box's own window.
bool combo_list_open(std::string_view id) {
  const ImGuiID combo = child(ImGui::GetCurrentWindow()->GetID("combo-light"), id);
  return combo_memory().GetBool(child(combo, "open"), false);
}

} // namespace tov::winui
