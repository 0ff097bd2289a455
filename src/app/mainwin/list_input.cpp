// The list's keyboard (navigation, Ctrl+A, Enter, Alt+Enter, the Menu key,
// type-ahead, Space) and its pointer input on the rows (click, Shift and
// Ctrl clicks, double click, right click, the rubber band).
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <imgui_internal.h>

#include "app/host/frame_request.hpp"
#include "app/mainwin/list_view_frame.hpp"
#include "app/winui/keys.hpp"

namespace tov::main_window::detail {
namespace {

namespace act = selection::action;
using winui::Rect;

// The windowing layer's key numbers, as the toolkit's key array holds them.
using winui::k_key_a;
using winui::k_key_f10;
using winui::k_key_menu;
using winui::k_key_space;

// A negative index, which the toolkit's KeyMap holds for a key that was not mapped, counts as not
// pressed instead of reaching the key array. The repeat flag makes a held key report again and
// again, so holding an arrow keeps moving through the rows.
bool pressed(int key) {
  return key >= 0 && ImGui::IsKeyPressed(key, true);
}
bool pressed_nav(ImGuiKey key) {
  return pressed(ImGui::GetIO().KeyMap[key]);
}

// Another widget holds the keyboard: a text box being edited, a button
// held or focused, the filter popup's text.
bool keyboard_taken(const ListFrame& f) {
  // A nonzero active ID also covers a widget held by the mouse, so a key pressed during such a
  // hold does nothing in the list.
  if (ImGui::GetActiveID() != 0 || ImGui::GetIO().WantTextInput || f.state.menu || f.keys_elsewhere)
    return true;
  // An open popup whose column has fixed choices leaves the keys to the list; one with no choices
  // takes typed text, so it blocks them.
  return f.state.popup && list::filter_choices(f.state.popup->column).empty();
}

// Opens the menu at the lower edge of the focused row, in unmirrored coordinates that
// context_menu_step mirrors later. With rows_top 100, rows 20 high, first row 10 and focus on 12,
// the edge is 100 + 3 * 20 = 160. A focus scrolled out of view gives a point outside the rows,
// which the clamp brings back to their nearer edge.
void menu_from_keyboard(ListFrame& f) {
  const float L = f.geo.left;
  if (f.focus_row) {
    const float first = static_cast<float>(f.first_row());
    const float bottom = f.geo.rows_top + (static_cast<float>(*f.focus_row) - first + 1) * f.row_h;
    f.menu_request = {f.focus_row, ImVec2(L + 20, std::clamp(bottom, f.geo.rows_top, f.geo.rows_bottom + 1))};
  } else {
    f.menu_request = {std::nullopt, ImVec2(L + 20, f.geo.rows_top + 4)};
  }
}

void type_ahead(ListFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  auto& state = f.state;
  const double now = ImGui::GetTime();
  // A pause of more than a second starts a new search; quicker letters extend the old one.
  if (now - state.type_ahead_at > 1.0)
    state.type_ahead.clear();
  std::string typed;
  if (!io.KeyCtrl && !io.KeyAlt)
    for (ImWchar c : io.InputQueueCharacters) {
      // Four bytes hold the longest UTF-8 sequence and the fifth the closing zero.
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, c);
      typed += utf8;
    }
  // A space selects as long as no search is under way; within one it is part of the name looked
  // for, as in "my file". Ctrl leaves typed empty, so Ctrl+Space comes here even in the middle of
  // a search.
  if (typed.empty() || (typed == " " && state.type_ahead.empty())) {
    if (pressed(k_key_space) && f.focus_row) {
      if (io.KeyCtrl)
        f.action = act::Toggle{*f.focus_row};
      else if (io.KeyShift)
        f.action = act::Extend{*f.focus_row, false};
      else
        f.action = act::SelectOnly{*f.focus_row};
    }
    return;
  }
  // The characters are used up here, so nothing later in the frame reads them a second time.
  io.InputQueueCharacters.resize(0);
  state.type_ahead += list::lower_text(typed);
  state.type_ahead_at = now;
  // The File Name cell is the record's file name: read it there rather than
  // compose every row the search passes.
  std::unordered_map<std::uint64_t, const model::Item*> by_id;
  by_id.reserve(f.app.items.size());
  for (const auto& item : f.app.items)
    by_id.emplace(item.id, &item);
  const auto ids = state.rows.ids();
  // Each row number goes through its id to the item. An id without an item gives an empty name
  // rather than a null pointer.
  const auto match = list::type_ahead_match_in(state.type_ahead, f.focus_row, f.rows, [&](std::size_t row) {
    const auto found = by_id.find(ids[row]);
    return found == by_id.end() ? std::string_view() : std::string_view(found->second->file_name);
  });
  if (match) {
    state.scroll_request = *match;
    f.action = act::SelectOnly{*match};
  }
}

} // namespace

// Runs before rows_step, so a scroll request made here moves the rows in the same frame. Each key
// handled returns at once, which keeps one press from having two effects; what is left over goes
// to type_ahead.
void keyboard_step(ListFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  auto& state = f.state;
  if (f.rows == 0 || state.keyboard_paused || keyboard_taken(f))
    return;
  // Tested before the active flag, so Ctrl+A works in a list that does not have the keyboard yet,
  // and gives it the keyboard.
  if (io.KeyCtrl && winui::take_key_press(k_key_a)) {
    state.active = true;
    f.result.command = ListCommand{app::command::SelectAll{}};
    return;
  }
  if (!state.active)
    return;

  std::optional<list::NavKey> nav;
  if (!io.KeyAlt) {
    const std::pair<ImGuiKey, list::NavKey> keys[] = {
        {ImGuiKey_DownArrow, list::NavKey::down},     {ImGuiKey_UpArrow, list::NavKey::up},
        {ImGuiKey_PageDown, list::NavKey::page_down}, {ImGuiKey_PageUp, list::NavKey::page_up},
        {ImGuiKey_Home, list::NavKey::home},          {ImGuiKey_End, list::NavKey::end}};
    for (const auto& [key, which] : keys)
      if (!nav && pressed_nav(key))
        nav = which;
  }
  // A navigation key ends the step even when there is no row to go to. A move also drops the typed
  // text, so the next letter starts a new search from the new row.
  if (nav) {
    const auto target = list::navigate(*nav, f.focus_row, f.rows, f.first_row(), f.geo.page);
    if (target) {
      state.scroll_request = *target;
      state.type_ahead.clear();
      if (io.KeyShift)
        f.action = act::Extend{*target, io.KeyCtrl};
      else if (io.KeyCtrl)
        f.action = act::FocusOnly{*target};
      else
        f.action = act::SelectOnly{*target};
    }
    return;
  }
  const bool menu_key =
      pressed(k_key_menu) || (pressed(k_key_f10) && io.KeyShift && !io.KeyAlt && !io.KeyCtrl);
  if (menu_key) {
    menu_from_keyboard(f);
    return;
  }
  // With Alt held, Enter asks for the properties whatever else is down. With Ctrl or Shift but no
  // Alt it does neither and falls through to type_ahead.
  if (pressed_nav(ImGuiKey_Enter) && f.focus_row) {
    if (!io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper) {
      f.enter_request = true;
      f.request_row = *f.focus_row;
      return;
    }
    if (io.KeyAlt) {
      f.properties_request = true;
      f.request_row = *f.focus_row;
      return;
    }
  }
  type_ahead(f);
}

// Runs after the rows are drawn, so the band lies over them. The frame has room for one selection
// action: one set here replaces the keyboard's, and the band's replaces the click's.
void row_mouse_step(ListFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  auto& state = f.state;
  auto& columns = f.view.columns;
  const auto& g = f.geo;
  const Rect region{g.left, g.rows_top, g.columns_right + 1, g.rows_bottom + 1};
  const std::size_t first = f.first_row();
  const bool inside = f.pointer && region.contains(f.pointer->x, f.pointer->y);

  std::optional<std::size_t> row_under;
  bool empty_space = true;
  if (inside) {
    // With rows_top 100, rows 20 high and the pointer at 145, the slot is floor(2.25) = 2; with
    // row 10 drawn first, that is row 12. Right of the last column or below the last row counts as
    // empty space.
    const float slot = std::floor((f.pointer->y - g.rows_top) / f.row_h);
    const std::size_t row = first + static_cast<std::size_t>(std::max(0.0F, slot));
    if (f.pointer->x < f.last_edge && row < f.rows) {
      row_under = row;
      empty_space = false;
    }
  }

  if (inside && io.MouseClicked[0]) {
    if (empty_space) {
      if (!io.KeyCtrl)
        f.action = act::Clear{};
      // Kept in the content's coordinates, so the corner stays with its row while the list
      // scrolls. The height comes from the first drawn row and not the raw offset, because rows
      // are drawn from a whole row.
      state.band_origin = ImVec2(f.pointer->x + columns.horizontal_offset,
                                 f.pointer->y - g.rows_top + static_cast<float>(first) * f.row_h);
      state.band_add = io.KeyCtrl;
    } else if (io.KeyShift) {
      f.action = act::Extend{*row_under, io.KeyCtrl};
    } else if (io.KeyCtrl) {
      f.action = act::Toggle{*row_under};
    } else {
      f.action = act::SelectOnly{*row_under};
    }
  }
  if (inside && io.MouseDoubleClicked[0] && row_under) {
    f.open_request = true;
    f.request_row = *row_under;
  }
  if (inside && io.MouseClicked[1]) {
    if (empty_space) {
      f.menu_request = {std::nullopt, *f.pointer};
      f.action = act::Clear{};
    } else {
      f.menu_request = {row_under, *f.pointer};
      // A right click on a selected row moves the focus alone, so the menu can act on the whole
      // selection.
      if (f.row_selected(*row_under))
        f.action = act::FocusOnly{*row_under};
      else
        f.action = act::SelectOnly{*row_under};
    }
  }

  if (!state.band_origin)
    return;
  if (!io.MouseDown[0]) {
    state.band_origin.reset();
    f.action = act::MarqueeEnd{};
    return;
  }
  // Less than two points of travel (squared, 4) is still a click. The toolkit keeps the largest
  // distance since the press, so a band once begun stays when the pointer comes back to its
  // origin.
  if (!f.pointer || io.MouseDragMaxDistanceSqr[0] < 4)
    return;
  // Held above or below the rows, the list scrolls about 30 rows a second.
  const float step = std::min(io.DeltaTime, 0.1F) * f.row_h * 30;
  // The comparison comes first because the counts are unsigned: with fewer rows than a page the
  // difference would wrap to a huge offset.
  const float max_offset = (f.rows > g.page ? static_cast<float>(f.rows - g.page) : 0) * f.row_h;
  if (f.pointer->y < g.rows_top) {
    columns.vertical_offset = std::max(0.0F, columns.vertical_offset - step);
    // A pointer held still brings no input, so the next frame is asked for to keep the list
    // scrolling.
    winui::request_frame_within(std::chrono::milliseconds(0));
  } else if (f.pointer->y > g.rows_bottom + 1) {
    columns.vertical_offset = std::min(max_offset, columns.vertical_offset + step);
    winui::request_frame_within(std::chrono::milliseconds(0));
  }
  // Read again, as the scroll above may have changed the first row.
  const float snapped = static_cast<float>(f.first_row()) * f.row_h;
  const ImVec2 origin = *state.band_origin;
  const float cx = f.pointer->x + columns.horizontal_offset;
  const float cy = f.pointer->y - g.rows_top + snapped;
  if (auto rows = list::marquee_rows(origin.x, origin.y, cx, cy, g.left + columns.horizontal_offset,
                                     f.last_edge + columns.horizontal_offset, f.rows, f.row_h))
    f.action = act::Marquee{std::move(*rows), state.band_add};
  // The band in the window's points.
  const float ox = origin.x - columns.horizontal_offset, oy = origin.y + g.rows_top - snapped;
  // The drag may go in any direction, so the corners are put in order. The extra point keeps a
  // perfectly straight drag from being an empty rectangle, which fill would skip.
  const Rect band{std::min(ox, f.pointer->x), std::min(oy, f.pointer->y), std::max(ox, f.pointer->x) + 1,
                  std::max(oy, f.pointer->y) + 1};
  const Rect clip = f.screen(region);
  f.painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  fill(f, band, winui::colour(theme::Role::list_marquee));
  const theme::Color edge = winui::colour(theme::Role::list_marquee_border);
  fill(f, {band.left, band.top, band.right, band.top + 1}, edge);
  fill(f, {band.left, band.bottom - 1, band.right, band.bottom}, edge);
  fill(f, {band.left, band.top, band.left + 1, band.bottom}, edge);
  fill(f, {band.right - 1, band.top, band.right, band.bottom}, edge);
  f.painter.PopClipRect();
}

} // namespace tov::main_window::detail
