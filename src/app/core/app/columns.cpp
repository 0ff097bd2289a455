/*
 * Keeps the downloads list's columns consistent between their saved form and the geometry on
 * screen. A state starts from the default table, takes a saved layout once its order has been
 * completed and checked, changes through clicks, moves and resizes, and is captured again for
 * saving. Widths and visible flags are indexed by column number, while the order vector alone
 * decides placement. Spans and total width build on visible_order, so hidden columns take no room.
 */
#include "app/core/app/columns.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/placeholder.hpp"

namespace tov::list {
namespace {

constexpr std::uint64_t k_file_name = 0;

bool valid_column(std::uint64_t column) {
  return column < k_column_count;
}

// Does nothing when the column is already placed, so a complete order passes through unchanged; a
// missing anchor sends the column to the end.
void insert_after(std::vector<std::uint64_t>& order, std::uint64_t column, std::uint64_t after) {
  if (std::ranges::find(order, column) != order.end())
    return;
  auto at = std::ranges::find(order, after);
  if (at == order.end())
    order.push_back(column);
  else
    order.insert(at + 1, column);
}

// Fills in the columns that later versions added, where they belong.
void migrate(std::vector<std::uint64_t>& order) {
  // An order of 0 to 7 becomes 9, 0 to 5, 10, 11, 6, 8, 7, 12. The step for 10 has to precede the
  // one for 11, which is anchored on it.
  if (std::ranges::find(order, 9) == order.end())
    order.insert(order.begin(), 9);
  insert_after(order, 8, 6);
  insert_after(order, 10, 5);
  insert_after(order, 11, 10);
  if (std::ranges::find(order, 12) == order.end())
    order.push_back(12);
}

bool is_permutation_of_columns(const std::vector<std::uint64_t>& order) {
  if (order.size() != k_column_count)
    return false;
  // Works on a sorted copy: the numbers 0 to 12 without gaps or repeats each end up at their own
  // index.
  auto sorted = order;
  std::ranges::sort(sorted);
  for (std::uint64_t i = 0; i < k_column_count; ++i)
    if (sorted[i] != i)
      return false;
  return true;
}

} // namespace

void default_columns(ColumnState& state) {
  std::array<std::uint64_t, k_column_count> by_position{};
  for (std::uint64_t column = 0; column < k_column_count; ++column) {
    const auto& info = k_columns[column];
    auto position = state.workspace ? info.workspace_position : info.classic_position;
    // Positions in the table count from 1, so Q at workspace position 5 lands in slot 4. Each
    // layout's positions must be distinct and cover 1 to 13, or a slot would keep its initial 0.
    by_position[position - 1] = column;
    state.widths[column] = state.workspace ? info.workspace_width : info.width;
    state.visible[column] = state.workspace ? info.workspace_shown : info.classic_shown;
  }
  state.order.assign(by_position.begin(), by_position.end());
  state.horizontal_offset = 0;
}

ColumnState default_state(bool workspace) {
  ColumnState state;
  state.workspace = workspace;
  default_columns(state);
  return state;
}

void apply_layout(ColumnState& state, const model::Layout& layout) {
  auto order = layout.order;
  migrate(order);
  // Checked before anything is written, so a rejected layout leaves the state as it was.
  if (!is_permutation_of_columns(order))
    return;
  state.order = std::move(order);
  for (std::size_t i = 0; i < k_column_count; ++i) {
    // A layout may hold fewer widths or flags than there are columns; the state's own values then
    // stand for the rest.
    float width = i < layout.widths.size() ? layout.widths[i] : state.widths[i];
    // NaN fails every comparison: it becomes the floor too.
    state.widths[i] = width >= k_min_width ? width : k_min_width;
    if (i < layout.visible.size())
      state.visible[i] = layout.visible[i];
  }
  state.visible[k_file_name] = true;
  if (layout.sort && valid_column(layout.sort->first)) {
    state.sort_column = layout.sort->first;
    state.sort_direction = layout.sort->second ? SortDirection::ascending : SortDirection::descending;
  } else {
    state.sort_direction = SortDirection::unsorted;
  }
}

model::Layout capture_layout(const ColumnState& state) {
  model::Layout layout;
  layout.order = state.order;
  layout.widths.assign(state.widths.begin(), state.widths.end());
  layout.visible.assign(state.visible.begin(), state.visible.end());
  if (state.sort_direction != SortDirection::unsorted)
    layout.sort = model::ListSort{state.sort_column, state.sort_direction == SortDirection::ascending};
  return layout;
}

bool layout_changed(const model::Layout& saved, const model::Layout& captured) {
  if (saved.order != captured.order || saved.visible != captured.visible)
    return true;
  if (saved.widths.size() != captured.widths.size())
    return true;
  // A NaN width equals nothing, not even itself, so it counts as a change.
  for (std::size_t i = 0; i < saved.widths.size(); ++i)
    if (!(saved.widths[i] == captured.widths[i]))
      return true;
  return saved.sort != captured.sort;
}

std::vector<std::uint64_t> visible_order(const ColumnState& state) {
  std::vector<std::uint64_t> shown;
  for (auto column : state.order)
    if (valid_column(column) && state.visible[column])
      shown.push_back(column);
  return shown;
}

float effective_width(const ColumnState& state, std::uint64_t column, float available) {
  if (!valid_column(column))
    return 0;
  float stored = state.widths[column];
  // Only a stored width of exactly 150 stretches, so resizing File Name to another width ends the
  // stretching.
  if (column != k_file_name || !state.workspace || stored != k_stretch_width)
    return stored;
  float others = 0;
  for (auto other : visible_order(state))
    if (other != k_file_name)
      others += state.widths[other];
  // With the workspace defaults the others take 94 + 112 + 104 = 310: 800 available points give
  // File Name 490, while 400 would leave 90 and give 105.
  return std::max(available - others, k_stretch_floor);
}

float total_width(const ColumnState& state, float available) {
  float sum = 0;
  for (auto column : visible_order(state))
    sum += effective_width(state, column, available);
  return sum;
}

std::vector<ColumnSpan> column_spans(const ColumnState& state, float origin_x, float available) {
  std::vector<ColumnSpan> spans;
  float left = origin_x - state.horizontal_offset;
  for (auto column : visible_order(state)) {
    float width = effective_width(state, column, available);
    // At left 10 a width of 150 covers 10 to 159, and the next span starts at 160.
    spans.push_back({column, left, left + width - 1});
    left += width;
  }
  return spans;
}

float nearest_column_edge(std::span<const ColumnSpan> spans, float x) {
  if (spans.empty())
    return x;
  float best = spans.front().left;
  float best_distance = std::abs(best - x);
  auto consider = [&](float edge) {
    float distance = std::abs(edge - x);
    // Strictly less, so on a tie the edge found first stays.
    if (distance < best_distance) {
      best = edge;
      best_distance = distance;
    }
  };
  for (const auto& span : spans) {
    consider(span.left);
    consider(span.right + 1);
  }
  return best;
}

std::string isolate_cell_text(std::uint64_t column, std::string_view text) {
  switch (static_cast<ListColumn>(column)) {
  case ListColumn::last_try:
  case ListColumn::added:
  case ListColumn::peers:
  case ListColumn::share_ratio:
    return i18n::isolate_bidi(i18n::left_to_right_isolate, text);
  case ListColumn::file_name:
  case ListColumn::description:
    return i18n::isolate_bidi(i18n::first_strong_isolate, text);
  default:
    return std::string(text);
  }
}

float auto_fit_width(std::uint64_t column, float header_width, std::span<const float> cell_widths) {
  if (column == static_cast<std::uint64_t>(ListColumn::queued) ||
      column == static_cast<std::uint64_t>(ListColumn::source))
    return k_columns[column].width;
  float room = column == k_file_name ? 8 + 22 : 8 + 6;
  float need = header_width + 30;
  for (float width : cell_widths)
    need = std::max(need, width + room);
  // A header of 60 and a widest cell of 100.2 in an ordinary column need max(90, 114.2), rounded
  // up to 115.
  return std::max(k_min_width, std::ceil(need));
}

void resize_column(ColumnState& state, std::uint64_t column, float width) {
  if (valid_column(column))
    state.widths[column] = width >= k_min_width ? width : k_min_width;
}

void move_column(ColumnState& state, std::uint64_t column, std::size_t position) {
  if (!valid_column(column) || !state.visible[column])
    return;
  auto shown = visible_order(state);
  // Taken out first, so the position counts in the finished order: moving 0 to position 2 in 0, 2,
  // 3, 12 gives 2, 3, 0, 12.
  std::erase(shown, column);
  shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(std::min(position, shown.size())), column);
  for (auto other : state.order)
    if (!state.visible[other])
      shown.push_back(other);
  state.order = std::move(shown);
}

void toggle_column(ColumnState& state, std::uint64_t column) {
  if (valid_column(column) && column != k_file_name)
    state.visible[column] = !state.visible[column];
}

void click_header(ColumnState& state, std::uint64_t column) {
  if (!valid_column(column))
    return;
  if (state.sort_column != column || state.sort_direction == SortDirection::unsorted) {
    state.sort_column = column;
    state.sort_direction = SortDirection::ascending;
  } else if (state.sort_direction == SortDirection::ascending) {
    state.sort_direction = SortDirection::descending;
  } else {
    // sort_column stays, yet the next click on it starts at ascending again, because the first
    // branch also tests for unsorted.
    state.sort_direction = SortDirection::unsorted;
  }
}

void arrange(ColumnState& state, std::optional<std::uint64_t> column) {
  if (!column || !valid_column(*column)) {
    state.sort_direction = SortDirection::unsorted;
    return;
  }
  state.sort_column = *column;
  state.sort_direction = SortDirection::ascending;
}

} // namespace tov::list
