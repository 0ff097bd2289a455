/*
 * Draws one list box per call and handles its input in a fixed order: wheel, keys, clamping of the
 * scroll position, rows, then the scroll bar. What lasts between frames (selection, first visible
 * row, wheel remainder, reveal request) stays in the caller's state, and what the user did goes
 * back in the events. The row count may differ from frame to frame, so the stored positions are
 * checked against it before a row is drawn.
 */
#include "app/dialogs/rss/row_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/list_keys.hpp"
#include "app/winui/scroll_bar.hpp"

namespace tov::rssdlg {
namespace {

using winui::on_screen;
using winui::Rect;

constexpr float k_bar = 17;

} // namespace

// The 2 points are the frame's top and bottom lines. A box 53 high with rows of 17 gives 51 / 17 =
// 3 rows. A box 10 high gives 0, which is raised to 1 so that callers can page and scroll by the
// result.
std::size_t rows_in(float box_height, float row_height) {
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(std::max(0.0F, std::floor((box_height - 2) / row_height))));
}

RowListEvents row_list(Rect box, std::size_t count, float row_height, RowListState& state,
                       std::string_view id, std::string_view label,
                       const std::function<void(const RowPaint&)>& paint_row) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RowListEvents events;
  state.label = std::string(label);
  const std::size_t visible = rows_in(box.height(), row_height);
  events.bar = count > visible;
  const float rows_right = box.right - 1 - (events.bar ? k_bar : 0);
  const Rect well = on_screen(box);
  winui::fill_rect(painter, well, winui::colour(theme::Role::field));
  painter.AddRect({well.left, well.top}, {well.right, well.bottom},
                  winui::to_imgui(winui::colour(theme::Role::list_frame)));
  const Rect body{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  const Rect body_on_screen = on_screen(body);
  const ImGuiID list_id = winui::child_id("rss-list", id);
  const bool focused = ImGui::GetCurrentContext()->NavId == list_id;
  const std::optional<std::size_t> before = state.selected;

  if (ImGui::IsMouseHoveringRect({body_on_screen.left, body_on_screen.top},
                                 {body_on_screen.right, body_on_screen.bottom})) {
    // The wheel may move by less than a row, so the fraction is kept for the next frame: 0.4 left
    // over plus 0.8 makes 1.2, which scrolls one row and keeps 0.2.
    const float t = state.wheel + winui::wheel_scroll(row_height, float(visible));
    state.wheel = t - std::trunc(t);
    const auto whole = static_cast<std::int64_t>(std::trunc(t));
    // Added as signed numbers, because scrolling up past the top would wrap an unsigned index. The
    // lower end is held here, the upper end further down.
    state.first_visible =
        static_cast<std::size_t>(std::max<std::int64_t>(0, std::int64_t(state.first_visible) + whole));
  }
  if (focused && count > 0) {
    if (const auto key = winui::pressed_list_key()) {
      state.selected = winui::list_key_target(*key, state.selected, state.first_visible, visible, count);
      state.keep_visible = true;
    }
  }
  // The stored selection can lie past the end when the list got shorter, so it is checked before
  // it is used as a row.
  const bool has_selection = state.selected && *state.selected < count;
  if (focused) {
    events.enter = winui::enter_pressed();
    events.delete_pressed = winui::key_pressed(GLFW_KEY_DELETE);
  }
  // The request is cleared even when nothing is selected. It works once, so the wheel can
  // afterwards scroll the selected row out of view.
  if (std::exchange(state.keep_visible, false) && has_selection)
    state.first_visible = winui::reveal_row(*state.selected, state.first_visible, visible);
  // With 10 rows and room for 4 the last possible first row is 6. The clamp comes after the wheel,
  // the keys and the reveal, so it bounds them all, and also a position left from a longer list.
  const std::size_t largest_first = count > visible ? count - visible : 0;
  state.first_visible = std::min(state.first_visible, largest_first);

  const std::size_t last = std::min(count, state.first_visible + visible);
  for (std::size_t r = state.first_visible; r < last; ++r) {
    const float top = body.top + float(r - state.first_visible) * row_height;
    const Rect row_box{body.left, top, rows_right, top + row_height};
    const winui::Response row = winui::interact(
        on_screen(row_box), winui::child_id(id, fmt::format("row{}", r)), true, winui::TabStop::no);
    if (row.clicked) {
      state.selected = r;
      // The focus goes to the list and not to the row, so the arrow keys, Enter and Delete work
      // right after a click.
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    if (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      state.selected = r;
      events.double_clicked = r;
    }
    const bool selected = state.selected == r;
    if (selected)
      winui::fill_rect(painter, on_screen(row_box),
                       winui::colour(focused ? theme::Role::selection : theme::Role::selection_inactive));
    else if (row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::subtle_hot));
    paint_row(RowPaint{row_box, r, selected,
                       winui::colour(selected && focused ? theme::Role::selection_text : theme::Role::text)});
  }
  const winui::Response body_response = winui::interact(body_on_screen, list_id, true);
  winui::keep_keys(*ImGui::GetCurrentContext(), body_response, false, true, false);
  winui::set_access_label(list_id, std::string(label));
  if (focused && winui::keyboard_in_use()) {
    // The ring goes around the selected row while it is in view, otherwise around the whole body,
    // so the focus stays visible after scrolling away.
    if (has_selection && *state.selected >= state.first_visible && *state.selected < last) {
      const float top = body.top + float(*state.selected - state.first_visible) * row_height;
      winui::focus_ring(painter, on_screen({body.left, top, rows_right, top + row_height}), 0);
    } else {
      winui::focus_ring(painter, body_on_screen, 0);
    }
  }
  if (events.bar) {
    float offset = float(state.first_visible);
    if (winui::scrollbar(winui::child_id(id, "bar"),
                         on_screen({rows_right, body.top, body.right, body.bottom}), true, float(count),
                         float(visible), 1, offset))
      state.first_visible = std::min(largest_first, static_cast<std::size_t>(std::lround(offset)));
  }
  // Compared with the selection at the start of the call, so a click on the row already selected
  // does not count as a move.
  events.moved = state.selected != before;
  return events;
}

} // namespace tov::rssdlg
