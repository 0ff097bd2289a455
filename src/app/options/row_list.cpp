/*
 * Draws a selectable, scrolling list once per frame and reports what the user asked for: activate,
 * toggle or delete. row_list lays out the frame, header and columns, then passes a cell painter to
 * row_list_rows, which handles input, scrolling and accessibility and also serves callers with a
 * painter of their own. Selection and scroll position live in the caller's RowListState between
 * frames, so a change made after the rows are drawn shows in the next one. Within a frame the
 * order is wheel, keys, reveal, clamp, rows, assistive requests, scroll bar, typed search.
 */
#include "app/options/row_list.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/list_keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "app/winui/type_ahead.hpp"
#include "base/text_case.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

// The columns' right edges: as designed, except that a column after the
// first whose title or a cell is wider than it grows, first into the room
// after the last column, then by moving the lines before it to the left
// (the first column keeps 60 points at least).
std::vector<float> column_rights(float origin_x, winui::Rect box, float rows_right,
                                 std::span<const RowListColumn> columns, std::span<const Row> rows) {
  const winui::Font font = winui::dialog_font();
  std::vector<float> rights;
  for (const RowListColumn& column : columns)
    rights.push_back(origin_x + column.right);
  if (columns.size() < 2)
    return rights;
  const std::size_t last = columns.size() - 1;
  std::vector<float> need(columns.size(), 0);
  for (std::size_t j = 1; j < columns.size(); ++j) {
    // The additions are the margins used in painting: a title starts 8 points after the line and
    // stops 3 before the next, 11 in all; a cell takes 6 and 3, so 9. Change them together with
    // row_list, or text that was measured to fit gets cut.
    need[j] = winui::layout_text(font, i18n::tr(columns[j].title)) + 11;
    for (const Row& row : rows)
      if (j < row.size())
        need[j] = std::max(need[j], winui::layout_text(font, row[j]) + 9);
  }
  // The last edge may move right only as far as the rows reach, less a point for its line, but
  // never ends up left of its designed place, even when a scroll bar narrows the rows.
  const float last_room = std::max(rights[last], rows_right - 1);
  const float designed_last = rights[last] - rights[last - 1];
  rights[last] = std::min(last_room, std::max(rights[last], rights[last - 1] + need[last]));
  float right = rights[last];
  // Works from right to left, each column pushing the line before it. With edges 120, 256, 392,
  // room up to 406 and a last column that needs 160: the last edge goes to 406, the one before to
  // 246, and the middle column, keeping its 136, moves the first edge to 110.
  for (std::size_t j = last; j >= 1; --j) {
    const float designed = j == last ? designed_last : origin_x + columns[j].right - rights[j - 1];
    const float width = std::max({designed, need[j], j == last ? right - rights[j - 1] : 0.0F});
    rights[j] = right;
    // A line only ever moves left here, and stops 60 points from the box's edge; past that the
    // later columns get less than they need and their text is cut.
    rights[j - 1] = std::min(rights[j - 1], std::max(right - width, box.left + 60));
    right = rights[j - 1];
  }
  return rights;
}

using winui::on_screen;
using winui::Rect;

// The height of a row in points, and also the width set aside for the scroll bar.
constexpr float k_row = 17;

// The frame in which a list last used up an Enter press; -1 equals no frame count.
thread_local int enter_taken_frame = -1;

// Built from the list's id and the row's position, so lists do not clash, but an id belongs to the
// position and not to what the row holds.
ImGuiID row_id(std::string_view list, std::uint64_t row) {
  return winui::child_id(list, fmt::format("row{}", row));
}

// The list's node and its rows' nodes; a click of assistive technology on a
// row selects it, and a click or focus request scrolls the list to it.
void describe_rows(std::span<const Row> rows, RowListState& state, ImGuiID list_id, std::string_view id,
                   Rect rows_box, std::uint64_t visible, bool focused) {
  const std::uint64_t count = rows.size();
  winui::AccessNode list;
  list.id = list_id;
  list.role = winui::AccessRole::listbox;
  list.label = state.name;
  list.focused = focused;
  list.rect = on_screen(rows_box);
  list.item_count = count;
  const auto [from, to] = access_rows(count, state.first_row, visible, state.assistive);
  // Named only when the selected row is among those described below; otherwise it would refer to a
  // node that is not there.
  if (state.selected && *state.selected >= from && *state.selected < to)
    list.active_descendant = row_id(id, *state.selected);
  winui::add_access_node(std::move(list));
  const winui::AccessParent in_list(list_id);
  std::optional<std::uint64_t> scroll_to;
  for (std::uint64_t r = from; r < to; ++r) {
    // Both numbers become floats before the subtraction because rows above the first shown one are
    // described too: row 2 with first_row 5 lies 51 points above the box, where unsigned
    // arithmetic would wrap.
    const float top = rows_box.top + (float(r) - float(state.first_row)) * k_row;
    winui::AccessNode row;
    row.id = row_id(id, r);
    row.role = winui::AccessRole::option;
    row.label = access_row_label(rows[r]);
    row.selected = state.selected == r;
    row.rect = on_screen({rows_box.left, top, rows_box.right, top + k_row});
    row.index = r;
    row.item_count = count;
    const bool clicked = winui::take_access_request(row.id, winui::AccessAction::click).has_value();
    const bool focus = winui::take_access_request(row.id, winui::AccessAction::focus).has_value();
    if (clicked) {
      state.selected = r;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    // With several requests in one frame, the first row in list order decides the scrolling.
    if ((clicked || focus) && !scroll_to)
      scroll_to = r;
    winui::add_access_node(std::move(row));
  }
  // Done after the loop, since every row's rectangle is computed from first_row and a change
  // midway would put the rest in the wrong place.
  if (scroll_to)
    state.first_row = winui::reveal_row(*scroll_to, state.first_row, visible);
}

// What typing in list `id` searches for this frame, in the list's own
// memory of what was typed before.
std::optional<std::string> typed_search(std::string_view id) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID key = winui::child_id("row-list-typed", id);
  auto* memory = static_cast<winui::TypeAheadMemory*>(storage.GetVoidPtr(key));
  // Owns the memories, while ImGui's storage keeps only a raw pointer. Each is allocated on its
  // own and none is removed, so the pointers hold when this vector grows.
  static std::vector<std::unique_ptr<winui::TypeAheadMemory>> kept; // the memories of the lists, per process
  if (!memory) {
    kept.push_back(std::make_unique<winui::TypeAheadMemory>());
    memory = kept.back().get();
    storage.SetVoidPtr(key, memory);
  }
  return winui::type_ahead_search(*memory, winui::typed_this_frame(), ImGui::GetTime());
}

} // namespace

// Ask after the list has been drawn in the same frame; before that the answer is still false. It
// lets other code tell that the press was already used.
bool row_list_took_enter() {
  return enter_taken_frame == ImGui::GetFrameCount();
}

void list_well(ImDrawList& painter, Rect rect) {
  const Rect r = on_screen(rect);
  winui::fill_rect(painter, r, winui::colour(theme::Role::field));
  painter.AddRect({r.left, r.top}, {r.right, r.bottom},
                  winui::to_imgui(winui::colour(theme::Role::list_frame)));
}

// A body of 90 points shows floor(88 / 17) = 5 rows. The result is at least 1 even for a body with
// no height, so paging and scrolling always have a row to work with.
std::uint64_t visible_body_rows(float body_height) {
  return std::max<std::uint64_t>(
      1, static_cast<std::uint64_t>(std::max(0.0F, std::floor((body_height - 2) / k_row))));
}

std::uint64_t visible_rows(float box_height) {
  // The header and the body's frame take 27 points.
  return visible_body_rows(box_height - 27);
}

std::optional<std::uint64_t> type_ahead(std::span<const Row> rows, std::optional<std::uint64_t> selected,
                                        std::string_view prefix) {
  std::vector<std::string> shown;
  shown.reserve(rows.size());
  for (const Row& row : rows)
    shown.push_back(row.empty() ? std::string() : text::lower(row.front()));
  return winui::type_ahead_match(shown, selected, prefix);
}

std::pair<std::uint64_t, std::uint64_t> access_rows(std::uint64_t count, std::uint64_t first,
                                                    std::uint64_t visible, bool assistive) {
  constexpr std::uint64_t k_window = 300;
  // Without assistive technology only the rows on screen are described; a first row past the end
  // gives an empty range.
  if (!assistive)
    return {std::min(first, count), std::min(count, first + visible)};
  if (count <= k_window)
    return {0, count};
  // Centres the window on the visible rows: with 1000 rows, first 500 and 20 visible, 140 rows go
  // above and the range is 360 to 660. Near the end it slides back to stay full, so first 980
  // gives 700 to 1000. The test for visible avoids an unsigned wrap.
  const std::uint64_t above = visible >= k_window ? 0 : (k_window - visible) / 2;
  const std::uint64_t start = std::min(count - k_window, first > above ? first - above : 0);
  return {start, start + k_window};
}

std::string access_row_label(const Row& row) {
  std::string label;
  for (const std::string& cell : row) {
    // Empty cells are skipped, so no bare commas are read out.
    if (cell.empty())
      continue;
    if (!label.empty())
      label += ", ";
    label += cell;
  }
  return label;
}

RowListEvents row_list_rows(const RowListBody& list, RowListState& state) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RowListEvents events;
  const std::span<const Row> rows = list.rows;
  const Rect body = list.body;
  const std::uint64_t count = rows.size();
  const std::uint64_t visible = visible_body_rows(body.bottom - body.top);
  const bool bar = count > visible;
  const float rows_right = body.right - (bar ? k_row : 0);

  // The rows take the pointer before the body they lie on (the first of
  // two widgets under the pointer is the hovered one): the body is
  // registered after them.
  const ImGuiID list_id = winui::child_id("row-list", list.id);
  // The list is one focus target: its rows are not tab stops, and clicking one gives the focus to
  // the list's id.
  const bool focused = ImGui::GetCurrentContext()->NavId == list_id;
  const Rect body_on_screen = on_screen(body);
  const bool hovered = ImGui::IsMouseHoveringRect({body_on_screen.left, body_on_screen.top},
                                                  {body_on_screen.right, body_on_screen.bottom});

  // The wheel.
  if (hovered) {
    // Keeps the part of a row the wheel has not completed: 0.4 left over plus 0.7 moves one row
    // and leaves 0.1. Truncation works towards zero, so upward movement adds up the same way.
    const float t = state.scroll_fraction + winui::wheel_scroll(k_row, float(visible));
    state.scroll_fraction = t - std::trunc(t);
    const auto whole = static_cast<std::int64_t>(std::trunc(t));
    // Computed as signed numbers so that scrolling up past the top stops at 0 instead of wrapping
    // to a huge row; the lower end is clamped further down.
    state.first_row =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::int64_t(state.first_row) + whole));
  }
  // The keys. A space typed within a search is part of it, not the toggle.
  const std::optional<std::string> search = focused && count > 0 ? typed_search(list.id) : std::nullopt;
  if (focused && count > 0) {
    std::optional<std::uint64_t> chosen;
    if (const auto key = winui::pressed_list_key())
      chosen = winui::list_key_target(*key, state.selected, state.first_row, visible, count);
    if (chosen) {
      state.selected = *chosen;
      state.first_row = winui::reveal_row(*chosen, state.first_row, visible);
    }
  }
  // Evaluated after the keys, so a row chosen just now counts, while a selection past the end of a
  // shortened list counts as none.
  const bool selected_row = state.selected && *state.selected < count;
  if (focused && selected_row) {
    events.activated = list.enter_activates && winui::enter_pressed();
    events.toggled = !search && winui::key_pressed(GLFW_KEY_SPACE);
    events.delete_requested = winui::key_pressed(GLFW_KEY_DELETE);
  } else if (!state.selected) {
    state.reveal_selection = false;
  }
  // The request is cleared whether or not it can be met, so it scrolls once and does not hold the
  // list in place against the wheel.
  if (std::exchange(state.reveal_selection, false) && selected_row)
    state.first_row = winui::reveal_row(*state.selected, state.first_row, visible);
  // With 12 rows and 5 visible the last possible first row is 7. The clamp follows everything
  // above that moves first_row and must precede the drawing; it also pulls the list back when rows
  // have gone.
  const std::uint64_t largest_first = count > visible ? count - visible : 0;
  state.first_row = std::min(state.first_row, largest_first);

  // The rows shown.
  for (std::uint64_t r = state.first_row; r < std::min(count, state.first_row + visible); ++r) {
    const float top = body.top + 1 + float(r - state.first_row) * k_row;
    const Rect row_box = {body.left, top, rows_right, top + k_row};
    // The pointer area starts hit_inset points in, while the highlight covers the full row.
    const winui::Response row =
        winui::interact(on_screen({row_box.left + list.hit_inset, top, rows_right, top + k_row}),
                        row_id(list.id, r), true, winui::TabStop::no);
    // Taken before this row's clicks are handled, so a row clicked now gets its selection colour
    // in the next frame.
    const bool selected = state.selected == r;
    if (selected)
      winui::fill_rect(painter, on_screen(row_box),
                       winui::colour(focused ? theme::Role::selection : theme::Role::selection_inactive));
    else if (row.held && row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::row_pressed));
    else if (row.hovered)
      winui::fill_rect(painter, on_screen(row_box), winui::colour(theme::Role::subtle_hot));
    if (list.paint)
      list.paint(
          {row_box, r, winui::colour(selected && focused ? theme::Role::selection_text : theme::Role::text)});
    // A right click selects as a left one does, so whatever the caller then offers concerns the
    // row under the pointer.
    const bool right_click = row.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    if (row.clicked || right_click) {
      state.selected = r;
      ImGui::SetFocusID(list_id, ImGui::GetCurrentWindow());
    }
    if (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      state.selected = r;
      // A double click activates even when enter_activates is off, which governs the key alone.
      events.activated = true;
    }
  }
  const winui::Response body_response = winui::interact(body_on_screen, list_id, true);
  describe_rows(rows, state, list_id, list.id, {body.left, body.top + 1, rows_right, body.bottom}, visible,
                focused);
  // Every arrow is the list's: none moves the focus out of it.
  winui::keep_keys(*ImGui::GetCurrentContext(), body_response, true, true, false);
  if (focused && winui::keyboard_in_use()) {
    // The ring goes round the selected row if it is in view; otherwise round the whole body, so
    // the focus stays visible in an empty list or with the selection scrolled away.
    if (selected_row && *state.selected >= state.first_row && *state.selected < state.first_row + visible) {
      const float top = body.top + 1 + float(*state.selected - state.first_row) * k_row;
      winui::focus_ring(painter, on_screen({body.left, top, rows_right, top + k_row}), 0);
    } else {
      winui::focus_ring(painter, body_on_screen, 0);
    }
  }
  if (bar) {
    // The bar counts in rows, not points. Its position is rounded to a whole row, 6.6 becoming 7,
    // and limited to the last possible first row.
    float offset = float(state.first_row);
    if (winui::scrollbar(winui::child_id(list.id, "bar"),
                         on_screen({rows_right, body.top, body.right, body.bottom}), true, float(count),
                         float(visible), 1, offset))
      state.first_row =
          std::min<std::uint64_t>(largest_first, static_cast<std::uint64_t>(std::lround(offset)));
  }
  // Typing the start of a row.
  if (search)
    if (auto found = type_ahead(rows, state.selected, *search)) {
      // The rows are already drawn, so the match is only recorded here; the next frame scrolls to
      // it through reveal_selection.
      state.selected = *found;
      state.reveal_selection = true;
    }
  // The press is taken only when this list acted on it, so that the same Enter does not also reach
  // something drawn later in the frame.
  if (events.activated && list.enter_activates && winui::enter_pressed()) {
    (void)winui::take_key_press(GLFW_KEY_ENTER);
    enter_taken_frame = ImGui::GetFrameCount();
  }
  return events;
}

RowListEvents row_list(float origin_x, Rect box, std::span<const RowListColumn> columns,
                       std::span<const Row> rows, RowListState& state, bool grid, std::string_view id) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rect body = {box.left + 1, box.top + 26, box.right - 1, box.bottom - 1};
  // The same test as in row_list_rows, on the same body: the columns have to end where the rows
  // do, before the scroll bar.
  const bool bar = rows.size() > visible_body_rows(body.bottom - body.top);
  const float rows_right = body.right - (bar ? k_row : 0);
  // The well, the header and the body.
  list_well(painter, box);
  winui::fill_rect(painter, on_screen({box.left + 1, box.top + 1, box.right - 1, box.top + 25}),
                   winui::colour(theme::Role::header));
  const winui::Font font = winui::dialog_font();
  const std::vector<float> rights = column_rights(origin_x, box, rows_right, columns, rows);
  float column_left = box.left;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const float right = rights[j];
    const float text_x = j == 0 ? box.left + 7 : column_left + 8;
    const std::string title(i18n::tr(columns[j].title));
    const std::string cut = winui::elide_to_width(font, title, right - 3 - text_x);
    winui::paint_text(painter, font, text_x, box.top + 17, cut, winui::colour(theme::Role::text));
    const Rect at = on_screen({text_x, box.top + 5, text_x + winui::layout_text(font, cut), box.top + 20});
    // Only a shortened title gets a tooltip. Its key, such as "head1", cannot equal a cell's, such
    // as "4.1".
    if (cut != title)
      winui::full_text_tip_d(at, id, fmt::format("head{}", j), title);
    winui::fill_rect(painter, on_screen({right, box.top + 2, right + 1, box.top + 25}),
                     winui::colour(theme::Role::header_line));
    column_left = right;
  }
  const Rect frame = on_screen({box.left, box.top + 25, box.right, box.bottom});
  painter.AddRect({frame.left, frame.top}, {frame.right, frame.bottom},
                  winui::to_imgui(winui::colour(theme::Role::list_frame)));

  // Captures locals by reference, so it may be called only while row_list runs; row_list_rows uses
  // it before returning.
  const auto paint = [&](const RowPaint& shown) {
    const Row& cells = rows[shown.row];
    const float top = shown.box.top;
    float left = box.left;
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const float right = rights[j];
      // A row may have fewer cells than there are columns: the missing ones stay blank, but their
      // grid lines are still drawn.
      if (j < cells.size()) {
        const std::string cut = winui::elide_to_width(font, cells[j], right - 3 - (left + 6));
        winui::paint_text(painter, font, left + 6, top + 12, cut, shown.ink);
        const Rect at = on_screen({left + 6, top + 1, left + 6 + winui::layout_text(font, cut), top + 15});
        if (cut != cells[j])
          winui::full_text_tip_d(at, id, fmt::format("{}.{}", shown.row, j), cells[j]);
      }
      if (grid)
        winui::fill_rect(painter, on_screen({right + 1, top, right + 2, top + 16}),
                         winui::colour(theme::Role::grid));
      left = right;
    }
    if (grid)
      winui::fill_rect(painter, on_screen({shown.box.left, top + 16, shown.box.right, top + 17}),
                       winui::colour(theme::Role::grid));
  };
  return row_list_rows({.body = body, .rows = rows, .id = id, .paint = paint}, state);
}

} // namespace tov::options
