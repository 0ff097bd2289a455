/*
 * Draws a scrolling list of equally high rows and turns wheel, keys, typing, clicks and assistive
 * requests into changes of the caller's state. The wheel and the keys act first, then the scroll
 * position is limited to the row count, and only then are the rows drawn, so those changes show in
 * the same frame. The scroll bar and assistive clicks come after the drawing and move the rows in
 * the next frame. Rows have ids of their own, but the keyboard focus belongs to the list as a
 * whole.
 */
#include "app/winui/row_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/list_keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "base/text_case.hpp"

namespace tov::winui {
namespace {

constexpr float k_bar = 17;

// The id follows the row's position, not its content: after an insertion the same id stands for
// another row.
ImGuiID row_id(std::string_view list, std::size_t row) {
  return child_id(list, fmt::format("row{}", row));
}

// The row typing this frame selects, when it selects one.
std::optional<std::size_t> typed_row(RowListState& state, std::size_t count, const RowLabel& row_label) {
  // The labels are fetched and lowered only when there is something to search for, since that
  // calls row_label for the whole list.
  const std::optional<std::string> search =
      type_ahead_search(state.typed, typed_this_frame(), ImGui::GetTime());
  if (!search)
    return std::nullopt;
  std::vector<std::string> shown;
  shown.reserve(count);
  for (std::size_t r = 0; r < count; ++r)
    shown.push_back(text::lower(row_label(r)));
  return type_ahead_match(shown, state.selected, *search);
}

// A screen reader gets every row of a list up to this many, else this many
// around the visible ones: it can read on past the screen, and a long list
// costs no more than this a frame.
constexpr std::size_t k_exposed_rows = 300;

} // namespace

std::pair<std::size_t, std::size_t> exposed_rows(std::size_t count, std::size_t first_visible,
                                                 std::size_t last_visible) {
  // For 1000 rows with 500 to 520 visible, 20 are shown and 140 go before them, giving 360 to 660.
  // With 980 to 1000 visible the start is held at 700, so a long list still yields 300 rows.
  if (count <= k_exposed_rows)
    return {0, count};
  // The inner min keeps the unsigned subtraction from wrapping when last_visible is below
  // first_visible; the one for `from` does the same near the top of the list.
  const std::size_t shown = std::min(last_visible - std::min(first_visible, last_visible), k_exposed_rows);
  const std::size_t before = (k_exposed_rows - shown) / 2;
  const std::size_t from = std::min(first_visible - std::min(first_visible, before), count - k_exposed_rows);
  return {from, from + k_exposed_rows};
}

namespace {

// The rows given to assistive technology, as options of the list node
// `list_id` (those not on the screen marked so); a click of assistive
// technology on a row selects it and brings it into view.
void describe_rows(RowListState& state, ImGuiID list_id, std::string_view id, std::size_t count,
                   std::size_t last, Rect rows_box, float row_height, bool focused, const RowLabel& row_label,
                   const RowCheck& row_check) {
  const auto [from, to] = exposed_rows(count, state.first_visible, last);
  AccessNode list;
  list.id = list_id;
  list.role = AccessRole::listbox;
  list.label = state.label;
  list.focused = focused;
  list.rect = on_screen(rows_box);
  list.item_count = count;
  // A selected row outside the exposed range gets no node, so the list must not name it as its
  // active one.
  if (state.selected && *state.selected >= from && *state.selected < to)
    list.active_descendant = row_id(id, *state.selected);
  add_access_node(std::move(list));
  const AccessParent in_list(list_id);
  for (std::size_t r = from; r < to; ++r) {
    AccessNode row;
    row.id = row_id(id, r);
    row.role = AccessRole::option;
    row.label = row_label(r);
    row.selected = state.selected == r;
    if (row_check)
      row.check = row_check(r);
    // Only drawn rows have a place on the screen; the others are marked offscreen and get no rect.
    if (r >= state.first_visible && r < last) {
      const float top = rows_box.top + float(r - state.first_visible) * row_height;
      row.rect = on_screen({rows_box.left, top, rows_box.right, top + row_height});
    } else {
      row.offscreen = true;
    }
    row.index = r;
    row.item_count = count;
    // The rows of this frame are already drawn, so keep_visible stays set until the next row_list
    // call scrolls to the row.
    if (take_access_request(row.id, AccessAction::click)) {
      state.selected = r;
      state.keep_visible = true;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    add_access_node(std::move(row));
  }
}

} // namespace

// The stored index can outlive the rows it pointed to; one past the end counts as no selection.
std::optional<std::size_t> selected_row(const RowListState& list, std::size_t rows) {
  if (list.selected && *list.selected < rows)
    return list.selected;
  return std::nullopt;
}

std::size_t rows_in(float box_height, float row_height) {
  // The 2 is the frame's point at the top and at the bottom: a box 100 high with rows of 18 holds
  // floor(98 / 18) = 5. A box too low for one row still counts one, so the visible count is never
  // zero.
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(std::max(0.0F, std::floor((box_height - 2) / row_height))));
}

RowListEvents row_list(Rect box, std::size_t count, float row_height, RowListState& state,
                       std::string_view id, std::string_view label,
                       const std::function<void(const RowPaint&)>& paint_row, const RowLabel& row_label,
                       const RowCheck& row_check) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RowListEvents events;
  state.label = std::string(label);
  const std::size_t visible = rows_in(box.height(), row_height);
  events.bar = count > visible;
  const float rows_right = box.right - 1 - (events.bar ? k_bar : 0);
  // Layout is kept in unconverted coordinates, and on_screen is applied only for painting and hit
  // testing. paint_row gets the unconverted row box, so a callback has to convert it itself.
  const Rect well = on_screen(box);
  fill_rect(painter, well, colour(theme::Role::field));
  painter.AddRect({well.left, well.top}, {well.right, well.bottom},
                  to_imgui(colour(theme::Role::list_frame)));
  const Rect body{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  const Rect body_on_screen = on_screen(body);
  const ImGuiID list_id = child_id("row-list", id);
  // Read once before any input, so focus gained by a click in this frame has its effect on keys
  // and colours from the next one.
  const bool focused = ImGui::GetCurrentContext()->NavId == list_id;
  const std::optional<std::size_t> before = state.selected;

  if (ImGui::IsMouseHoveringRect({body_on_screen.left, body_on_screen.top},
                                 {body_on_screen.right, body_on_screen.bottom})) {
    // Part rows are carried over: 0.4 kept plus 0.8 turned is 1.2, which scrolls one row and keeps
    // 0.2. Truncation toward zero makes scrolling up behave alike.
    const float t = state.wheel + wheel_scroll(row_height, float(visible));
    state.wheel = t - std::trunc(t);
    const auto whole = static_cast<std::int64_t>(std::trunc(t));
    // Added as signed numbers so that scrolling up past the first row stops at 0 instead of
    // wrapping; the upper end is limited further down.
    state.first_visible =
        static_cast<std::size_t>(std::max<std::int64_t>(0, std::int64_t(state.first_visible) + whole));
  }
  if (focused && count > 0) {
    if (const auto key = pressed_list_key()) {
      state.selected = list_key_target(*key, state.selected, state.first_visible, visible, count);
      state.keep_visible = true;
    }
    if (row_label) {
      // Typing that finds the row already selected changes nothing and is not reported.
      if (const auto found = typed_row(state, count, row_label); found && found != state.selected) {
        state.selected = *found;
        state.keep_visible = true;
        events.typed = true;
      }
    }
  }
  const bool has_selection = state.selected && *state.selected < count;
  if (focused) {
    events.enter = enter_pressed();
    events.delete_pressed = key_pressed(GLFW_KEY_DELETE);
  }
  // The flag is cleared even without a selection, so one request scrolls at most once and the
  // wheel can then move the selected row out of view.
  if (std::exchange(state.keep_visible, false) && has_selection)
    state.first_visible = reveal_row(*state.selected, state.first_visible, visible);
  // With 10 rows and 4 visible the first row can be at most 6. This also pulls the list back after
  // rows were removed.
  const std::size_t largest_first = count > visible ? count - visible : 0;
  state.first_visible = std::min(state.first_visible, largest_first);

  const std::size_t last = std::min(count, state.first_visible + visible);
  for (std::size_t r = state.first_visible; r < last; ++r) {
    const float top = body.top + float(r - state.first_visible) * row_height;
    const Rect row_box{body.left, top, rows_right, top + row_height};
    // Rows are no tab stops: Tab reaches the list once, and a click hands the focus to list_id.
    const Response row = interact(on_screen(row_box), row_id(id, r), true, TabStop::no);
    const bool right_click = row.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    if (row.clicked || right_click) {
      state.selected = r;
      // The primary button's press took the keyboard from a text box being
      // edited; the secondary one must too, or the keys go on into the box.
      if (right_click)
        ImGui::ClearActiveID();
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    if (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      state.selected = r;
      events.double_clicked = r;
    }
    // Read after the click handling, so a pressed row is painted as selected in the same frame.
    const bool selected = state.selected == r;
    if (selected)
      fill_rect(painter, on_screen(row_box),
                colour(focused ? theme::Role::selection : theme::Role::selection_inactive));
    else if (row.hovered)
      fill_rect(painter, on_screen(row_box), colour(theme::Role::subtle_hot));
    paint_row(RowPaint{row_box, r, selected,
                       colour(selected && focused ? theme::Role::selection_text : theme::Role::text)});
  }
  // Registers the body under list_id, the id that the rows and assistive clicks give the focus to.
  const Response body_response = interact(body_on_screen, list_id, true);
  keep_keys(*ImGui::GetCurrentContext(), body_response, false, true, false);
  // Without row labels there is nothing to describe the rows by, so only the list's name is given.
  if (row_label)
    describe_rows(state, list_id, id, count, last, {body.left, body.top, rows_right, body.bottom}, row_height,
                  focused, row_label, row_check);
  else
    set_access_label(list_id, std::string(label));
  if (focused && keyboard_in_use()) {
    // When the selected row is scrolled away, or there is none, the ring goes round the whole body
    // so that the focus can still be seen.
    if (has_selection && *state.selected >= state.first_visible && *state.selected < last) {
      const float top = body.top + float(*state.selected - state.first_visible) * row_height;
      focus_ring(painter, on_screen({body.left, top, rows_right, top + row_height}), 0);
    } else {
      focus_ring(painter, body_on_screen, 0);
    }
  }
  if (events.bar) {
    // The bar counts in rows, not points. Its offset is rounded to a whole row, so 6.6 becomes 7,
    // and is held to the last full page.
    float offset = float(state.first_visible);
    if (scrollbar(child_id(id, "bar"), on_screen({rows_right, body.top, body.right, body.bottom}), true,
                  float(count), float(visible), 1, offset))
      state.first_visible = std::min(largest_first, static_cast<std::size_t>(std::lround(offset)));
  }
  // Compared at the very end, so a selection made by key, typing, click or assistive request
  // counts alike; selecting the same row again is no move.
  events.moved = state.selected != before;
  return events;
}

} // namespace tov::winui
