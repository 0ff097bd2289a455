/*
 * Draws the lower half of a torrent download's window: a tab strip, a pieces bar that shows on
 * every tab, and the chosen tab's content. Each tab turns its part of the view into rows of
 * strings and hands them to one shared table, which does the framing, scrolling and copying. The
 * view is only read; clicks end up in the state, as the current tab or as a pending choice of
 * files. Scroll places live in the window's ImGui storage, one per table id.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs/progress/pages.hpp"
#include "app/host/fonts.hpp"
#include "app/model/amount_text.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs::progress {
namespace {

using theme::Role;
using winui::on_screen;
using winui::Rect;

// Sets both the scroll page and the box's height: six rows of 17 below 299 end at 401.
constexpr std::size_t k_visible = 6;

// x counts from the table's left. A column ends 4 before the next one's x, so columns must be
// listed from left to right.
struct Column {
  float x;
  std::string_view title; // English; shown translated
};

// The shared table: a framed list with a header, six rows and a scroll bar
// past them; the first column of the files' table carries check squares
// and the files' type icons. Gives the row whose square was clicked.
std::optional<std::size_t> table(float x, float y, std::string_view id, std::span<const Column> columns,
                                 std::span<const float> separators,
                                 const std::vector<std::vector<std::string>>& rows, std::vector<bool>* checks,
                                 std::string_view first_title = {}) {
  // rows and checks are parallel: with checks given, it needs an entry for every row. The id has
  // to differ between tables, as scroll places, squares and copy keys are built from it.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const theme::Color ink = winui::colour(Role::text);
  const float rows_end = y + 299 + 17 * k_visible; // the box's bottom edge
  const float bottom = rows_end - 2;               // the inner area's
  winui::fill_rect(painter, on_screen({x + 17, y + 273, x + 530, rows_end}), winui::colour(Role::list_frame));
  winui::fill_rect(painter, on_screen({x + 18, y + 274, x + 528, bottom}), winui::colour(Role::list));
  winui::fill_rect(painter, on_screen({x + 19, y + 275, x + 527, y + 298}), winui::colour(Role::header));
  for (float sep : separators)
    winui::fill_rect(painter, on_screen({x + sep, y + 275, x + sep + 1, y + 298}),
                     winui::colour(Role::header_sep));
  // The last column has no neighbour and ends at 520. For the files that gives 25 to 331, 335 to
  // 426 and 430 to 520. A first_title is painted as it is, without a translation lookup, so the
  // caller passes finished text.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const float right = c + 1 < columns.size() ? x + columns[c + 1].x - 4 : x + 520;
    const std::string title =
        c == 0 && !first_title.empty() ? std::string(first_title) : std::string(i18n::tr(columns[c].title));
    (void)winui::label_fit(painter, x + columns[c].x, y + 290, title, ink, right);
  }

  ImGuiStorage& memory = *ImGui::GetStateStorage();
  // Including the table's id gives each tab its own scroll place, which is still there on coming
  // back to it.
  const ImGuiID scroll_id = ImGui::GetID(fmt::format("torrent-table-{}", id).c_str());
  long long offset = memory.GetInt(scroll_id, 0);
  const Rect wheel = on_screen({x + 19, y + 299, x + 527, bottom});
  if (ImGui::IsMouseHoveringRect({wheel.left, wheel.top}, {wheel.right, wheel.bottom}))
    offset += winui::wheel_steps(scroll_id, 17, static_cast<float>(k_visible));
  // With six rows or fewer there is no bar, though the wheel is still read; the clamp below
  // settles the result either way.
  if (rows.size() > k_visible) {
    float bar = static_cast<float>(offset);
    (void)winui::scrollbar(ImGui::GetID(fmt::format("bar-{}", id).c_str()),
                           on_screen({x + 511, y + 275, x + 528, bottom}), true,
                           static_cast<float>(rows.size()), static_cast<float>(k_visible), 1, bar);
    offset = std::llround(bar);
  }
  // Rows can vanish between frames, as when peers leave, so the stored place is clamped against
  // the current count before it indexes anything.
  const std::size_t first = clamp_offset(offset, rows.size(), k_visible);
  memory.SetInt(scroll_id, static_cast<int>(first));

  std::optional<std::size_t> toggled;
  const Rect clip = on_screen({x + 18, y + 299, x + 528, bottom});
  painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  for (std::size_t r = 0; r <= k_visible && first + r < rows.size(); ++r) {
    const std::size_t row = first + r;
    const float ry = y + 299 + 17 * static_cast<float>(r);
    // A row may hold fewer cells than there are columns; the missing ones stay blank.
    for (std::size_t c = 0; c < columns.size() && c < rows[row].size(); ++c) {
      float cx = x + columns[c].x;
      if (c == 0 && checks) {
        // A copy, so a click changes nothing in checks. It is only reported through toggled, and
        // the caller decides what follows.
        bool value = (*checks)[row];
        if (winui::check_square(cx - 4, ry + 2, value, rows[row][0], id, row))
          toggled = row;
        winui::icon(painter, winui::file_type_of(rows[row][0]), cx + 13, ry);
        // Moves the text past the square and the icon: for a column at 25 the square is at 21, the
        // icon at 38 and the text at 58.
        cx += 33;
      }
      const float right = c + 1 < columns.size() ? x + columns[c + 1].x - 4 : x + 520;
      const winui::LabelRect laid = winui::label_fit(painter, cx, ry + 12, rows[row][c], ink, right);
      // Keys use the row's index in the data, not its line on screen, so the eighth file's name is
      // t-files-7-0 wherever it is scrolled to.
      winui::copy_context_menu(
          winui::copyable_text(laid.rect, fmt::format("{}-{}-{}", id, row, c), rows[row][c], laid.cut),
          rows[row][c]);
    }
  }
  painter.PopClipRect();
  // Empty unless a square was clicked in this frame.
  return toggled;
}

// The pieces bar: full columns in the fill colour, the rest in the track's.
void pieces_bar(ImDrawList& painter, const TorrentView* view, float x, float y) {
  const theme::Color frame = winui::colour(Role::segments_border);
  winui::fill_rect(painter, on_screen({x + 17, y + 249, x + 530, y + 250}), frame);
  winui::fill_rect(painter, on_screen({x + 17, y + 263, x + 530, y + 264}), frame);
  winui::fill_rect(painter, on_screen({x + 17, y + 249, x + 18, y + 264}), frame);
  winui::fill_rect(painter, on_screen({x + 529, y + 249, x + 530, y + 264}), frame);
  // Without a view the bar gets an empty span, so the strip can be drawn before the torrent has
  // anything to report.
  const std::vector<bool> full =
      bar_columns(view ? std::span<const std::uint8_t>(view->have) : std::span<const std::uint8_t>());
  const theme::Palette& palette = winui::theme_palette();
  // Neighbouring columns of the same kind are painted as one run, one rectangle per ramp line
  // instead of one per column. If columns 0 to 99 are full, start is 0 and end 99, the run covers
  // x + 18 to x + 118, and the next starts at 100.
  std::size_t start = 0;
  while (start < full.size()) {
    std::size_t end = start;
    while (end + 1 < full.size() && full[end + 1] == full[start])
      ++end;
    const auto& ramp = palette[full[start] ? theme::Ramp::segments_done : theme::Ramp::segments_missing];
    for (std::size_t j = 0; j < ramp.size(); ++j)
      winui::fill_rect(painter,
                       on_screen({x + 18 + static_cast<float>(start), y + 250 + static_cast<float>(j),
                                  x + 19 + static_cast<float>(end), y + 251 + static_cast<float>(j)}),
                       ramp[j]);
    start = end + 1;
  }
}

void pieces_grid(ImDrawList& painter, const TorrentView& view, float x, float y) {
  const theme::Color ink = winui::colour(Role::text);
  static constexpr std::array<std::pair<std::string_view, Role>, 3> k_legend{
      {{"Missing", Role::pieces_missing}, {"Some", Role::pieces_partial}, {"Have", Role::pieces_have}}};
  // The legend is laid from right to left, so its first entry stands rightmost. With a text 40
  // wide the square starts at 505 - 40 - 10 = 455 and the next text ends at 441, whatever the
  // translations' lengths.
  float right = x + 505;
  for (const auto& [english, role] : k_legend) {
    const std::string text(i18n::tr(english));
    const float w = winui::layout_text(winui::dialog_font(), text);
    (void)winui::label_right(painter, right, y + 290, text, ink, x + 200);
    const float square = right - w - 10;
    winui::fill_rect(painter, on_screen({square, y + 282, square + 7, y + 289}), winui::colour(role));
    right = square - 14;
  }
  // Nothing here clips or scrolls the cells, so grid_cells must return no more than the box can
  // hold.
  const std::vector<CellFill> cells = grid_cells(view.have);
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const Role role = cells[k] == CellFill::have   ? Role::pieces_have
                      : cells[k] == CellFill::some ? Role::pieces_partial
                                                   : Role::pieces_missing;
    // Cells fill row by row at a pitch of 7, each 6 wide with 1 between. The third cell of the
    // second row is at x + 36, y + 309.
    const float cx = x + 22 + static_cast<float>(k % k_grid_row) * 7;
    const float cy = y + 302 + static_cast<float>(k / k_grid_row) * 7;
    const Rect s = on_screen({cx, cy, cx + 6, cy + 6});
    painter.AddRectFilled({s.left, s.top}, {s.right, s.bottom}, winui::to_imgui(winui::colour(role)), 1);
  }
}

} // namespace

void torrent_tabs(ProgressState& state, const TorrentView* view, const model::Item& item, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The order must match TorrentTab, because the index is cast to and from it.
  static constexpr std::array<std::string_view, 5> k_tabs{"Files", "Peers", "Trackers", "Pieces", "General"};
  std::vector<winui::TabSpec> specs;
  // Each tab's outer span reaches 2 beyond its inner one on both sides, so neighbours overlap. Two
  // tabs 50 wide give 0 to 52 around 2 to 50, then 50 to 102 around 52 to 100.
  float at = 2;
  for (std::string_view tab : k_tabs) {
    const float w = winui::text_width(tab, 0);
    specs.push_back({tab, at - 2, at + w, at, at + w - 2});
    at += w;
  }
  const auto current = static_cast<std::size_t>(state.torrent_tab);
  // The new tab is stored before the switch below, so its content shows in the same frame as the
  // click.
  if (auto picked = winui::tab_strip(x + 14, {x + 14, y + 226, x + 535, y + 406}, specs, current))
    state.torrent_tab = static_cast<TorrentTab>(*picked);
  pieces_bar(painter, view, x, y);

  // Every case below reads through view, so this return has to come first. The empty table
  // supplies the frame, and the notice is painted after it because the table's fill would cover
  // it.
  if (!view) {
    static constexpr std::array<Column, 1> k_none{{{25, ""}}};
    (void)table(x, y, "t-none", k_none, {}, {}, nullptr);
    winui::caption(painter, x + 25, y + 312, i18n::tr("Shown while the torrent is downloading."),
                   winui::colour(Role::text));
    return;
  }
  switch (state.torrent_tab) {
  case TorrentTab::files: {
    static constexpr std::array<Column, 3> k_columns{{{25, "File"}, {335, "Size"}, {430, "Done"}}};
    static constexpr std::array<float, 2> k_seps{330, 425};
    // Filled in step, one check per row, as the table requires.
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> checks;
    for (const FileRow& file : view->files) {
      rows.push_back({file.path, model::format_size(file.length), file_done_text(file)});
      checks.push_back(file.chosen);
    }
    // Only a request is stored. The squares go on showing view->files until a later view carries
    // the change, and when toggle_file gives no choice, an earlier pending one is left alone.
    if (auto toggled = table(x, y, "t-files", k_columns, k_seps, rows, &checks))
      if (auto choice = toggle_file(view->files, *toggled))
        state.pending_files = std::move(*choice);
    break;
  }
  case TorrentTab::peers: {
    static constexpr std::array<Column, 4> k_columns{
        {{25, "Address"}, {190, "Client"}, {340, "Received"}, {425, "Sent"}}};
    static constexpr std::array<float, 3> k_seps{185, 335, 420};
    // A peer that has not named its client gets an empty cell, which keeps the two amounts in
    // their columns.
    std::vector<std::vector<std::string>> rows;
    for (const torrent::TorrentPeer& peer : view->peers)
      rows.push_back({peer.address, peer.client.value_or(""), model::format_size(peer.received),
                      model::format_size(peer.sent)});
    (void)table(x, y, "t-peers", k_columns, k_seps, rows, nullptr);
    break;
  }
  case TorrentTab::trackers: {
    static constexpr std::array<Column, 1> k_columns{{{25, "Tracker"}}};
    std::vector<std::vector<std::string>> rows;
    for (std::string& tracker : tracker_rows(*view))
      rows.push_back({std::move(tracker)});
    (void)table(x, y, "t-trackers", k_columns, {}, rows, nullptr);
    break;
  }
  case TorrentTab::pieces: {
    // An empty table serves as the box, with the summary as its heading. The grid must follow, or
    // the table's fill would hide it.
    static constexpr std::array<Column, 1> k_columns{{{25, ""}}};
    (void)table(x, y, "t-pieces", k_columns, {}, {}, nullptr, pieces_summary(*view));
    pieces_grid(painter, *view, x, y);
    break;
  }
  case TorrentTab::general: {
    static constexpr std::array<Column, 2> k_columns{{{25, "Property"}, {130, "Value"}}};
    static constexpr std::array<float, 1> k_seps{125};
    std::vector<std::vector<std::string>> rows;
    // Rebuilt each frame from the view, the item and the sharing choice, so a change to
    // keep_sharing reaches general_rows the next time the tab is drawn.
    for (auto& [property, value] : general_rows(view, item, state.keep_sharing))
      rows.push_back({property, value});
    (void)table(x, y, "t-general", k_columns, k_seps, rows, nullptr);
    break;
  }
  }
}

} // namespace tov::dialogs::progress
