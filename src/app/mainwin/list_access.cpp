/*
 * Feeds the accessibility tree for one frame of the downloads list: one list node, then one option
 * node per realised row under it. describe_rows merges the drawn range with the window from
 * realised_rows, so every drawn row has a node. Both id helpers hash through ImGui::GetID, which
 * depends on the current ID stack, so ids match only between calls made under the same stack.
 */
#include "app/mainwin/list_access.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "app/winui/access.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window::detail {

ImGuiID row_node_id(std::size_t row) {
  const std::uint64_t index = row;
  return ImHashData(&index, sizeof index, ImGui::GetID("download-row"));
}

ImGuiID list_node_id() {
  return ImGui::GetID("downloads-list");
}

std::pair<std::size_t, std::size_t> realised_rows(std::size_t rows, std::size_t first, std::size_t page) {
  // With 1000 rows, first 400 and page 20, half the page is 10 and 140 rows go before it: the
  // window is 260 to 560, centred on row 410. A page over 300 counts as zero, since otherwise the
  // unsigned subtraction below would wrap.
  constexpr std::size_t k_window = 300;
  if (rows <= k_window)
    return {0, rows};
  // The page stands in the middle of the window.
  const std::size_t half_page = page >= k_window + 1 ? 0 : (page + 1) / 2;
  const std::size_t before = k_window / 2 - half_page;
  const std::size_t start = std::min(rows - k_window, first > before ? first - before : 0);
  return {start, start + k_window};
}

void describe_rows(const ListFrame& f, std::size_t first, std::size_t drawn) {
  const winui::Rect region{f.geo.left, f.geo.rows_top, f.geo.columns_right + 1, f.geo.rows_bottom + 1};
  winui::AccessNode list;
  list.id = list_node_id();
  list.role = winui::AccessRole::listbox;
  list.label = std::string(i18n::tr("Downloads"));
  list.focused = f.state.active;
  list.rect = f.screen(region);
  list.item_count = f.rows;
  // The rows with a node this frame: the drawn ones, and for assistive
  // technology the window around the page. The focus row is the list's
  // active descendant whenever it has one.
  std::size_t from = first, to = first + drawn;
  if (f.state.assistive) {
    const auto [start, end] = realised_rows(f.rows, first, f.geo.page);
    from = std::min(from, start);
    to = std::max(to, end);
  }
  if (f.focus_row && *f.focus_row >= from && *f.focus_row < to)
    list.active_descendant = row_node_id(*f.focus_row);
  winui::add_access_node(std::move(list));

  const winui::AccessParent in_list(list_node_id());
  const bool progress_shown = f.view.columns.visible[12];
  for (std::size_t r = from; r < to; ++r) {
    // The subtraction is done in floats because r can be smaller than first; such rows get a
    // rectangle above the rows area.
    const float top = f.geo.rows_top + (static_cast<float>(r) - static_cast<float>(first)) * f.row_h;
    winui::AccessNode row;
    row.id = row_node_id(r);
    row.role = winui::AccessRole::option;
    row.label = list::row_label(f.state.rows.row(r), progress_shown);
    row.selected = f.row_selected(r);
    row.rect = f.screen({f.geo.left, top, f.geo.columns_right + 1, top + f.row_h});
    row.index = r;
    row.item_count = f.rows;
    if (winui::take_access_request(row.id, winui::AccessAction::click) ||
        winui::take_access_request(row.id, winui::AccessAction::focus))
      f.state.scroll_request = r;
    winui::add_access_node(std::move(row));
  }
}

} // namespace tov::main_window::detail
