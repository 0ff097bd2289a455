/*
 * Draws the list of downloads each frame and turns what the user did on it into one command for
 * the caller. draw_list_view brings layouts, rows and selection up to date, fills a ListFrame, and
 * hands it through the steps in a fixed order. The ListFrame lasts one frame; ListViewState keeps
 * scroll offsets, filters and open menus between frames. Keyboard and row clicks leave a selection
 * action in the frame, which carry_out applies after the rows are drawn. Positions are worked out
 * left to right and mirrored when drawn.
 */
#include "app/mainwin/list_view.hpp"

#include "app/winui/fit_audit.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/core/app/commands.hpp"
#include "app/host/frame_request.hpp"
#include "app/mainwin/details_pane.hpp"
#include "app/mainwin/list_access.hpp"
#include "app/mainwin/list_view_frame.hpp"
#include "app/mainwin/row_texts.hpp"
#include "app/mainwin/shell_widgets.hpp"
#include "app/mainwin/status_badge.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/regional.hpp"

namespace tov::main_window {
namespace detail {

using theme::Role;
using winui::Rect;

// Reflects x in a mirrored region: with the axis at 800, 100 becomes 700. Applied twice it gives
// back 100, so the same function turns the pointer's window position into a layout position.
float ListFrame::sx(float x) const {
  const auto axis = winui::mirror_axis();
  return axis ? *axis - x : x;
}

Rect ListFrame::screen(Rect r) const {
  const auto axis = winui::mirror_axis();
  if (!axis)
    return r;
  // The edges change places so that left stays the smaller: with the axis at 800, 100 to 300
  // becomes 500 to 700.
  return {*axis - r.right, r.top, *axis - r.left, r.bottom};
}

// Worked out from the offset at each call, so it follows a scroll made earlier in the same frame.
// A copy kept across a scroll goes stale.
std::size_t ListFrame::first_row() const {
  return list::first_drawn_row(view.columns.vertical_offset, row_h);
}

bool ListFrame::row_selected(std::size_t row) const {
  const auto ids = state.rows.ids();
  if (row >= ids.size())
    return false;
  // The set is filled for large selections; when it is empty, the selection's own short list is
  // searched. Both give the same answer.
  if (!selected_set.empty())
    return selected_set.contains(ids[row]);
  return std::ranges::find(app.selection.ids, ids[row]) != app.selection.ids.end();
}

// Takes layout coordinates and mirrors them itself, so callers must not pass a rectangle that went
// through screen(). Empty or inverted rectangles draw nothing, which lets callers subtract margins
// without checking.
void fill(const ListFrame& f, Rect r, theme::Color colour) {
  if (r.right > r.left && r.bottom > r.top)
    winui::fill_rect(f.painter, f.screen(r), colour);
}

void fill_rounded(const ListFrame& f, Rect r, float radius, theme::Color colour) {
  const Rect s = f.screen(r);
  f.painter.AddRectFilled({s.left, s.top}, {s.right, s.bottom}, winui::to_imgui(colour), radius);
}

// Pulled in by half a point on each side so that the line stays inside r.
void stroke_rounded(const ListFrame& f, Rect r, float radius, theme::Color colour) {
  const Rect s = f.screen(r);
  f.painter.AddRect({s.left + 0.5F, s.top + 0.5F}, {s.right - 0.5F, s.bottom - 0.5F}, winui::to_imgui(colour),
                    radius, 0, 1);
}

// Alpha is scaled along with the colours. The factor has to lie between 0 and 1 for the results to
// fit a byte: 200 at 0.5 gives 100.
theme::Color scaled(theme::Color c, float factor) {
  const auto part = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * factor)); };
  return {part(c.r), part(c.g), part(c.b), part(c.a)};
}

} // namespace detail

namespace {

using detail::describe_rows;
using detail::fill;
using detail::fill_rounded;
using detail::Layered;
using detail::ListFrame;
using theme::Role;

// The App's saved layout of one of the two lists.
std::optional<model::Layout>& saved_layout(app::App& app, bool workspace) {
  // A reference, so keep_layout can write the captured layout back through it.
  return workspace ? app.workspace_columns : app.columns;
}

// A layout changed by a command (Arrange, a column shown or hidden, Reset)
// since the list last saw it is applied to the list; the list's own changes
// are captured into it after drawing.
void follow_app_layouts(app::App& app, ListViewState& state) {
  // Both lists are followed, not just the one on screen, so the other is up to date when the user
  // switches to it.
  for (bool workspace : {false, true}) {
    LayoutView& view = workspace ? state.workspace_view : state.classic;
    const auto& saved = saved_layout(app, workspace);
    // On the first call the views hold nothing of the user's yet, so a saved layout is applied
    // without comparing.
    if (!state.layouts_loaded) {
      view.columns.workspace = workspace;
      if (saved)
        list::apply_layout(view.columns, *saved);
      continue;
    }
    // keep_layout leaves the saved and the shown layout equal at the end of a frame, so a
    // difference here means that something other than the list changed the saved one.
    if (saved && list::layout_changed(*saved, list::capture_layout(view.columns)))
      list::apply_layout(view.columns, *saved);
  }
  state.layouts_loaded = true;
}

void keep_layout(app::App& app, ListViewState& state) {
  auto& saved = saved_layout(app, state.workspace);
  model::Layout captured = list::capture_layout(state.current().columns);
  // The first capture merely records the layout in use and does not mark the list as changed; a
  // later difference does.
  if (!saved) {
    saved = std::move(captured);
  } else if (list::layout_changed(*saved, captured)) {
    saved = std::move(captured);
    app.list_dirty = true;
  }
}

std::string local_time_text(std::uint64_t utc_seconds) {
  const auto t = static_cast<std::time_t>(utc_seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  // tm_gmtoff is the zone's offset at that very moment, daylight saving included. With an offset
  // of 3600, second 1000 becomes local second 4600.
  const auto local_s = std::chrono::local_seconds(std::chrono::seconds(utc_seconds + local.tm_gmtoff));
  return list::format_row_date(local_s, regional::current_format(), model::UiLanguage::current());
}

// The download's last 12 log lines, oldest first; empty without a log.
std::string log_tip(const app::App& app, std::uint64_t id) {
  const model::Item* item = app.find(id);
  if (!item || item->log.empty())
    return {};
  std::string tip;
  // With 30 lines the loop runs from 18 to 29. The size is tested first because the subtraction is
  // unsigned and would wrap for a short log.
  const std::size_t from = item->log.size() > 12 ? item->log.size() - 12 : 0;
  for (std::size_t i = from; i < item->log.size(); ++i) {
    if (!tip.empty())
      tip += '\n';
    tip += local_time_text(item->log[i].time) + "  " + item->log[i].text;
  }
  return tip;
}

// One cell's text cut to `room`; its full text as a tooltip when the
// pointer is on the cut cell.
// A Status cell (`log_of`, the download's id) shows the download's recent
// log instead, when it has one; made only while the pointer is on it.
void cell_text(ListFrame& f, float x, float baseline, std::string_view text, float room, theme::Color colour,
               winui::Rect cell, std::size_t row, std::uint64_t column,
               std::optional<std::uint64_t> log_of = {}) {
  // An empty cell stops here, before the tooltip, so a Status cell without text does not show the
  // log either.
  if (text.empty() || room <= 0)
    return;
  const winui::CutsAt at(winui::CutPlace::list_column);
  // Asked for by the download's id and not its row number, so the text laid out still belongs to
  // the right download after a sort.
  const CellTexts::Cell& laid = f.state.cell_texts.get(f.state.rows.ids()[row], column, f.font, text, room);
  f.on_layer(ListFrame::texts, [&] { winui::paint_laid(f.painter, x, baseline, laid.laid, colour); });
  const bool fits = laid.fits;
  const bool hovered = f.pointer && cell.contains(f.pointer->x, f.pointer->y);
  if (!hovered)
    return;
  const std::string log = log_of ? log_tip(f.app, *log_of) : std::string();
  // Row and column are packed into one number to tell the tips apart: row 3, column 7 gives 55.
  // This holds as long as column numbers stay below 16.
  if (!log.empty())
    winui::full_text_tip_b(f.screen(cell), {"list-cell", row * 16 + column}, log);
  else if (!fits)
    winui::full_text_tip_b(f.screen(cell), {"list-cell", row * 16 + column}, text);
}

// Paints back to front: the selection, the focus dots, then the cells. rows_step must have
// prepared row r first, and it calls this inside its Layered scope, where icons, marks and texts
// go to layers of their own.
void paint_row(ListFrame& f, std::size_t r, float y) {
  const float h = f.row_h;
  const float L = f.geo.left, E = f.last_edge;
  const bool workspace = f.view.columns.workspace;
  const list::ListRow& row = f.state.rows.row(r);
  const bool selected = f.row_selected(r);
  // The workspace list shows its selection in full colour even without the keyboard; the classic
  // list turns to the inactive colour.
  const bool active_selected = selected && (f.state.active || workspace);
  const bool focus_marked =
      f.focus_row == r && f.state.active && !f.keys_elsewhere && winui::keyboard_in_use();

  if (active_selected && f.shell) {
    fill_rounded(f, {L + 6, y + 3, E - 6, y + h - 3}, 11, winui::colour(Role::selection));
  } else if (active_selected) {
    // Stops one point short of the row's end, where the grid line runs.
    fill(f, {L, y, E, y + h - 1}, winui::colour(Role::selection));
    if (workspace)
      fill(f, {L, y, L + 3, y + h - 1}, winui::colour(Role::accent));
  }
  if (focus_marked) {
    const theme::Color dots = winui::colour(active_selected ? Role::selection_focus : Role::text);
    // Every second pixel gives a dotted frame. Its lower edge is at h - 2, just above the grid
    // line.
    for (float x = L; x < E; x += 2) {
      winui::pixel(f.painter, x, y, dots);
      winui::pixel(f.painter, x, y + h - 2, dots);
    }
    for (float yy = y; yy <= y + h - 2; yy += 2) {
      winui::pixel(f.painter, L, yy, dots);
      winui::pixel(f.painter, E - 1, yy, dots);
    }
  } else if (selected && !active_selected) {
    // Hanging this on the focus mark loses nothing: a mark needs an active list, and in an active
    // list a selected row has had its full colour already.
    fill(f, {L, y, E, y + h - 1}, winui::colour(Role::selection_inactive));
  }

  // Compared with the untranslated status; the text drawn may be in another language.
  const bool error = row.status == "Error";
  const std::uint64_t id = f.state.rows.ids()[r];
  // The workspace list centres its text by the row height: at 34 the baseline is floor(13) + 7 =
  // 20 below the top. The classic list uses a fixed 12.
  const float plain_baseline = workspace ? y + std::floor((h - 8) / 2) + 7 : y + 12;
  for (const auto& span : f.spans) {
    const std::uint64_t c = span.column;
    const float left = span.left, right = span.right;
    // A cell scrolled wholly out of the rows' clip paints nothing and can
    // show no tip: it is not laid out at all.
    if (right + 1 <= f.geo.left || left >= f.geo.columns_right + 1)
      continue;
    // A span's right is its last point inside, so + 1 makes the edge exclusive.
    const winui::Rect cell{left, y, right + 1, y + h};
    float text_x = left + 6;
    theme::Color colour = winui::colour(Role::text);
    if (active_selected)
      colour = winui::colour(Role::selection_text);
    else if (error && (c == 3 || c == 7))
      colour = winui::colour(Role::error);
    const std::string text = list::isolate_cell_text(c, row.cells[c]);
    float baseline = plain_baseline;

    if (c == 0) {
      const winui::ItemIcon icon = winui::FileType{row.extension};
      if (f.shell) {
        // The tile is 32 wide and high and centred in the row, with the icon 8 points inside it.
        // The text starts 10 points after the tile, at left + 54.
        const float tile_top = y + (h - 32) / 2;
        fill_rounded(f, {left + 12, tile_top, left + 44, tile_top + 32}, 10,
                     winui::colour(active_selected ? Role::list : Role::field));
        f.on_layer(ListFrame::icons, [&] { winui::icon(f.painter, icon, left + 20, tile_top + 8); });
        text_x = left + 54;
      } else if (workspace) {
        f.on_layer(ListFrame::icons, [&] { winui::icon(f.painter, icon, left + 5, y + (h - 16) / 2); });
        text_x = left + 27;
      } else {
        f.on_layer(ListFrame::icons, [&] { winui::icon(f.painter, icon, left + 4, y); });
        text_x = left + 22;
      }
      // A category needs a second line, so the name moves up. In a shell row 56 high the two
      // baselines are 26 and 42 below the top.
      if (row.category && workspace)
        baseline = f.shell ? y + h / 2 - 2 : y + 14;
      cell_text(f, text_x, baseline, text, right - text_x - 3, colour, cell, r, c);
      if (row.category && workspace) {
        const float second = f.shell ? y + h / 2 + 14 : y + 27;
        const winui::CutsAt at(winui::CutPlace::list_column);
        const std::string category = winui::elide_to_width(f.font, *row.category, right - text_x - 3);
        f.on_layer(ListFrame::texts, [&] {
          winui::paint_text(f.painter, f.font, text_x, second, category, winui::colour(Role::text_muted));
        });
      }
      continue;
    }
    if (c == 1) {
      if (row.in_queue) {
        f.on_layer(ListFrame::marks,
                   [&] { winui::icon(f.painter, winui::MenuImage{"page_white_stack"}, left + 2, y); });
      }
      cell_text(f, text_x, baseline, text, right - text_x - 3, colour, cell, r, c);
      continue;
    }
    if (c == 9) {
      // The translation is what is drawn and measured; the colour below is chosen by the
      // untranslated cell, so it does not depend on the language.
      const std::string_view source = i18n::tr(row.cells[c]);
      const float w = std::round(winui::layout_text(f.font, source));
      // A pill around the row's text line, inside its cell: as tall as the
      // row, a tall row would round it into a circle.
      const float chip_h = std::min(h - 4, 16.0F);
      // The pill is the text's width plus 6 points at either end, but ends 3 points before the
      // cell does. The text's room is reduced to match: a column from 100 to 200 leaves 100 - 1 -
      // 5 - 12 - 3 = 79.
      const winui::Rect chip{left + 5, y + 2, std::min(left + 5 + w + 12, right - 3), y + 2 + chip_h};
      winui::audit_chip(f.painter, f.screen(chip), f.screen(cell), source);
      fill_rounded(f, chip, std::round(chip_h / 2),
                   winui::colour(row.cells[c] == "Torrent" ? Role::chip_torrent : Role::chip_web));
      cell_text(f, left + 11, y + 12, source, right - left - 1 - 5 - 12 - 3, winui::colour(Role::chip_text),
                cell, r, c);
      continue;
    }
    // A status without text gets no badge and goes on to the plain cell below.
    if (c == 3 && f.shell && !text.empty()) {
      const float w = winui::layout_text(f.font, text);
      const float top = y + (h - 24) / 2;
      const oressa::StatusColors badge = oressa::status_colors(row.status);
      const winui::Rect chip{text_x, top, std::min(text_x + w + 18, right), top + 24};
      winui::audit_chip(f.painter, f.screen(chip), f.screen(cell), text);
      fill_rounded(f, chip, 12, badge.fill);
      cell_text(f, text_x + 9, top + 15, text, right - text_x - 22, badge.text, cell, r, c, id);
      continue;
    }
    if (c == 12 && workspace && row.progress_known) {
      const float w = winui::layout_text(f.font, text);
      // The bar takes what the text leaves. With the text area from 106 to 200 and a text 30 wide,
      // the bar ends at 160 and the text starts at 165. If 5 points or fewer remain for the bar,
      // the cell shows its text alone, drawn at the end of the loop.
      const float bar_end = right - w - 10;
      if (bar_end - text_x > 5) {
        list::paint_status_badge(f.painter, {text_x, y + h / 2 - 2.5F, bar_end, y + h / 2 + 2.5F},
                                 row.progress, row.status);
        cell_text(f, bar_end + 5, plain_baseline, text, right - bar_end - 8, colour, cell, r, c);
        continue;
      }
    }
    if (c == 3) {
      cell_text(f, text_x, baseline, text, right - text_x - 3, colour, cell, r, c, id);
      continue;
    }
    cell_text(f, text_x, baseline, text, right - text_x - 3, colour, cell, r, c);
  }
}

// Settles the scroll offsets first and draws afterwards, because the first row, the rows prepared
// and their positions all follow from the offset.
void rows_step(ListFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  auto& columns = f.view.columns;
  const winui::Rect region{f.geo.left, f.geo.rows_top, f.geo.columns_right + 1, f.geo.rows_bottom + 1};
  // The wheel, while the pointer is over the rows.
  if (f.pointer && region.contains(f.pointer->x, f.pointer->y)) {
    const float lines = winui::wheel_scroll(f.row_h, static_cast<float>(f.geo.page));
    columns.vertical_offset += lines * f.row_h;
    if (io.MouseWheelH != 0)
      columns.horizontal_offset -= io.MouseWheelH * 15;
  }
  // The request is taken out even when its row no longer exists, so it cannot scroll the list in a
  // later frame.
  if (auto request = std::exchange(f.state.scroll_request, std::nullopt); request && *request < f.rows)
    columns.vertical_offset = list::scroll_to_row(columns.vertical_offset, *request, f.geo.page, f.row_h);
  const float max_rows = f.rows > f.geo.page ? static_cast<float>(f.rows - f.geo.page) : 0;
  // Comes after the wheel and the request, and also catches an offset left too large when rows
  // disappear.
  columns.vertical_offset = std::clamp(columns.vertical_offset, 0.0F, max_rows * f.row_h);
  columns.horizontal_offset = std::round(
      std::clamp(columns.horizontal_offset, 0.0F, std::max(0.0F, f.content - f.geo.columns_width)));

  const std::size_t first = f.first_row();
  // A window with no room (or a font with no height yet) has no row slots.
  const float room = f.geo.rows_bottom + 1 - f.geo.rows_top;
  // Written as "not greater than zero" so that a NaN is caught too. Past this point the room is
  // divided by the row height and turned into a count, which needs a finite, positive result.
  if (!(f.row_h > 0) || !(room > 0) || !std::isfinite(room)) {
    describe_rows(f, first, 0);
    return;
  }
  // Room for 105 points and rows of 20 gives ceil(5.25) = 6 slots. The loop below runs to slots
  // inclusive, so one more row is prepared to match. The test on first keeps the unsigned
  // difference from wrapping when there are no rows.
  const auto slots = static_cast<std::size_t>(std::ceil(room / f.row_h));
  const std::size_t drawn = first < f.rows ? std::min(slots + 1, f.rows - first) : 0;
  // paint_row reads its rows from this prepared range, so this has to come before the loop.
  f.state.rows.prepare(first, drawn);
  describe_rows(f, first, drawn);

  const winui::Rect clip = f.screen(region);
  f.painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  {
    const winui::ScrollsSideways scrolled; // the cells scroll with the columns
    // The grid lines go over the rows' fills (a selection ends above its
    // line), under the icons and texts, which keep clear of them.
    const Layered layered(f);
    for (std::size_t j = 0; j <= slots; ++j) {
      const float y = f.geo.rows_top + static_cast<float>(j) * f.row_h;
      if (j < drawn)
        paint_row(f, first + j, y);
      // Slots below the last row get their line as well, so the grid runs to the bottom. An
      // entirely empty list gets none, which leaves the background plain for the empty state.
      if (f.rows > 0)
        fill(f, {f.geo.left, y + f.row_h - 1, f.geo.columns_right + 1, y + f.row_h},
             winui::colour(Role::list_grid));
    }
  }
  f.painter.PopClipRect();
}

void frame_step(ListFrame& f) {
  const winui::Rect a = f.area;
  if (f.shell) {
    fill(f, a, winui::colour(Role::list));
  } else if (f.view.columns.workspace) {
    fill_rounded(f, a, 7, winui::colour(Role::list));
    detail::stroke_rounded(f, a, 7, winui::colour(Role::list_frame));
  } else {
    // The border is the outer rectangle showing one point around the inner one.
    fill(f, a, winui::colour(Role::list_frame));
    fill(f, {a.left + 1, a.top + 1, a.right - 1, a.bottom - 1}, winui::colour(Role::list));
  }
}

void scroll_bars_step(ListFrame& f) {
  auto& columns = f.view.columns;
  const auto& g = f.geo;
  if (g.vertical_bar) {
    // The vertical bar counts in rows, so one step is one row, and the result is rounded so that
    // the list stops on a whole row. The horizontal bar counts in points with a step of 15.
    float position = columns.vertical_offset / f.row_h;
    const winui::Rect bar{g.columns_right + 1, g.top, g.columns_right + 1 + list::k_bar, g.rows_bottom + 1};
    if (winui::scrollbar(ImGui::GetID("list-vscroll"), f.screen(bar), true, static_cast<float>(f.rows),
                         static_cast<float>(g.page), 1, position)) {
      columns.vertical_offset = std::round(position) * f.row_h;
      // The rows are already drawn with the old offset, so the new one needs another frame to
      // show.
      winui::request_frame_within(std::chrono::milliseconds(0));
    }
  }
  if (g.horizontal_bar) {
    float position = columns.horizontal_offset;
    const winui::Rect bar{g.left, g.rows_bottom + 1, g.columns_right + 1, g.rows_bottom + 1 + list::k_bar};
    if (winui::scrollbar(ImGui::GetID("list-hscroll"), f.screen(bar), false, f.content, g.columns_width, 15,
                         position)) {
      columns.horizontal_offset = std::round(position);
      winui::request_frame_within(std::chrono::milliseconds(0));
    }
  }
  // The square where the two bars meet belongs to neither of them, so it is filled here.
  if (g.vertical_bar && g.horizontal_bar)
    fill(f,
         {g.columns_right + 1, g.rows_bottom + 1, g.columns_right + 1 + list::k_bar,
          g.rows_bottom + 1 + list::k_bar},
         winui::colour(Role::scroll_corner));
}

// The upright lines between columns belong to the classic list. Each lies one point after its
// column's last point, inside the rows' clip.
void grid_lines_step(ListFrame& f) {
  if (f.view.columns.workspace || f.rows == 0)
    return;
  const winui::Rect clip =
      f.screen({f.geo.left, f.geo.rows_top, f.geo.columns_right + 1, f.geo.rows_bottom + 1});
  f.painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  for (const auto& span : f.spans)
    fill(f, {span.right + 1, f.geo.rows_top, span.right + 2, f.geo.rows_bottom + 1},
         winui::colour(Role::list_grid));
  f.painter.PopClipRect();
}

// The list's own requests, carried out once it is drawn.
void carry_out(ListFrame& f) {
  app::App& app = f.app;
  const auto ids = f.state.rows.ids();
  // Applied before the caller runs the command in the result, so a double click first selects its
  // row and then opens it.
  if (f.action)
    selection::apply(app.selection, *f.action, ids);
  const auto id_of = [&](std::size_t row) -> std::optional<std::uint64_t> {
    return row < ids.size() ? std::optional(ids[row]) : std::nullopt;
  };
  // Alt+Enter, a double click and Enter choose the command on their row;
  // the frame carries it out.
  const auto on_row = [&](app::UiCommand command) {
    // The first command stays: one set by an earlier step is not replaced, and of the requests
    // below the first to succeed wins. A row past the end gives no command.
    if (auto id = id_of(f.request_row); id && !f.result.command)
      f.result.command = ListCommand{std::move(command), true, *id};
  };
  if (f.properties_request)
    on_row(app::command::Properties{});
  if (f.open_request) {
    const auto id = id_of(f.request_row);
    const model::Item* item = id ? app.find(*id) : nullptr;
    // A finished download shows its properties on a double click when the setting for opening is
    // off. An unfinished one gets Open, as does Enter below, whatever the setting says.
    if (item && item->status == model::DownloadStatus::complete && !app.settings.double_click_open)
      on_row(app::command::Properties{});
    else
      on_row(app::command::Open{});
  }
  if (f.enter_request)
    on_row(app::command::Open{});
}

} // namespace

bool column_filter_active(const LayoutView& view) {
  return std::ranges::any_of(view.filters,
                             [](const list::ColumnFilter& filter) { return list::is_set(filter); });
}

// Loads or follows the layouts before refreshing the rows, since the query is built from the
// columns. The span owns no ids: it is good for as long as the storage behind state.rows is left
// alone.
std::span<const std::uint64_t> shown_ids(app::App& app, ListViewState& state) {
  follow_app_layouts(app, state);
  LayoutView& view = state.current();
  view.columns.workspace = state.workspace;
  state.rows.refresh(list::source_of(app),
                     list::query_of(app, view.columns, view.filters, state.tab, state.search));
  return state.rows.ids();
}

void run_list_command(app::App& app, const ListCommand& command) {
  app::run_command(app, command.command, command.use_clicked, command.clicked_id);
}

// Covers what the list keeps in its own state. The columns themselves come back through
// follow_app_layouts, but the sideways scroll and the filters are held here. An open filter popup
// is closed because the filter it was editing has been replaced.
void follow_command(ListViewState& state, const app::UiCommand& command) {
  if (command.is<app::command::ResetColumns>())
    state.current().columns.horizontal_offset = 0;
  if (command.is<app::command::ClearFilters>()) {
    state.current().filters = list::no_filters();
    state.popup.reset();
  }
}

// The order of the steps matters: those that change widths, offsets or the selection come before
// those that read them, and the spans are taken again in between.
ListViewResult draw_list_view(app::App& app, ListViewState& state, const winui::Rect& area) {
  ImGuiIO& io = ImGui::GetIO();
  const auto ids = shown_ids(app, state);
  LayoutView& view = state.current();
  auto& columns = view.columns;
  // Pruned to the rows shown whenever those or the selection changed.
  const auto same = [](const app::Selection& a, const app::Selection& b) {
    return a.ids == b.ids && a.focus == b.focus && a.anchor == b.anchor && a.marquee_base == b.marquee_base;
  };
  // Pruning is skipped while neither the rows nor the selection changed. The copy is taken after
  // pruning, so that its own effect does not count as a change in the next frame.
  if (state.pruned_revision != state.rows.revision() || !same(state.pruned, app.selection)) {
    selection::retain_shown(app.selection, ids);
    state.pruned_revision = state.rows.revision();
    state.pruned = app.selection;
  }

  // Right to left in a right-to-left language, and inside a mirrored region.
  const bool rtl = i18n::is_rtl() || winui::mirror_axis().has_value();
  // Has to be in place before the pointer is converted below, because sx reads the mirror axis.
  // The object is held to the end of the function, so that all the steps run under it.
  auto mirror = winui::push_mirror(rtl, area.left, area.right);
  ListFrame f{app, state, view, *ImGui::GetWindowDrawList(), area};
  // A theme without the size (none set up yet) keeps the frame's default.
  if (const float row = winui::size(theme::Size::list_row); row > 0 && std::isfinite(row))
    f.row_h = row;
  f.header_h = winui::size(theme::Size::list_header);
  f.rows = ids.size();
  f.shell = state.workspace && theme::is_oressa();
  f.font = winui::dialog_font();
  // Up to 32 ids are searched directly; above that a set saves going through the whole selection
  // for each row. row_selected takes an empty set as the sign to search the list.
  if (app.selection.ids.size() > 32)
    f.selected_set.insert(app.selection.ids.begin(), app.selection.ids.end());
  // The selection remembers an id, the steps need a row. A focused download that is not shown
  // leaves focus_row empty.
  if (app.selection.focus) {
    const auto at = std::ranges::find(ids, *app.selection.focus);
    if (at != ids.end())
      f.focus_row = static_cast<std::size_t>(at - ids.begin());
  }
  // Left empty when another window covers the list, so clicks there do not reach the rows. The
  // flag keeps the pointer while a widget is held down.
  if (ImGui::IsMousePosValid() && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    f.pointer = ImVec2(f.sx(io.MousePos.x), io.MousePos.y);
  for (int button = 0; button < 3; ++button)
    f.any_press = f.any_press || io.MouseClicked[button];
  // Active flag: a press inside gives the list the keyboard, a press
  // anywhere else in the window takes it away (the arrows then no longer
  // move its selection behind what the user clicked). The selection stays:
  // a toolbar button still acts on the selected downloads.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // A press for which there is no pointer, such as one in a popup above, leaves the active flag as
  // it is.
  if (f.any_press && f.pointer) {
    state.active = area.contains(f.pointer->x, f.pointer->y);
    if (state.active)
      // From the control that had the keyboard focus.
      g.NavId = 0;
  }
  // Asked after the keyboard focus was cleared above, so the click that activates the list also
  // counts here.
  f.keys_elsewhere = winui::control_holds_keys();

  // Geometry: the stretched File Name needs the columns' width, which needs
  // the bars; a first guess from the inner width settles it.
  f.geo = list::list_geometry(area.left, area.top, area.right, area.bottom,
                              list::total_width(columns, area.width() - 4), f.rows, f.row_h, f.header_h);
  f.content = list::total_width(columns, f.geo.columns_width);
  // A bar takes room from the columns and so changes their width, which in turn decides the bars.
  // This second pass uses the width found with the first guess, and the content is measured once
  // more for the room it leaves.
  f.geo = list::list_geometry(area.left, area.top, area.right, area.bottom, f.content, f.rows, f.row_h,
                              f.header_h);
  f.content = list::total_width(columns, f.geo.columns_width);
  columns.horizontal_offset = std::round(
      std::clamp(columns.horizontal_offset, 0.0F, std::max(0.0F, f.content - f.geo.columns_width)));
  f.spans = list::column_spans(columns, f.geo.left, f.geo.columns_width);
  // The exclusive right edge of the last column; with no column shown it is the left edge, so a
  // click finds no row.
  f.last_edge = f.spans.empty() ? f.geo.left : f.spans.back().right + 1;

  frame_step(f);
  // Before the rows, so that a scroll by key shows at once. The selection it asks for waits until
  // carry_out.
  detail::keyboard_step(f);
  detail::header_step(f);
  // The header may have changed widths or the order.
  f.content = list::total_width(columns, f.geo.columns_width);
  f.spans = list::column_spans(columns, f.geo.left, f.geo.columns_width);
  f.last_edge = f.spans.empty() ? f.geo.left : f.spans.back().right + 1;
  rows_step(f);
  // The wheel or the clamp in rows_step may have moved the columns sideways; the popup, the grid
  // lines and the pointer test need their new places.
  f.spans = list::column_spans(columns, f.geo.left, f.geo.columns_width);
  f.last_edge = f.spans.empty() ? f.geo.left : f.spans.back().right + 1;
  detail::filter_popup_step(f);
  grid_lines_step(f);
  detail::column_ghost_step(f);
  scroll_bars_step(f);
  detail::row_mouse_step(f);

  // Set before empty_state_step, which centres its text in this rectangle.
  f.result.rows_rect = {f.geo.left, f.geo.rows_top, f.geo.columns_right + 1, f.geo.rows_bottom + 1};
  f.result.shown = f.rows;
  // Comes before the context menu, whose entries should see the selection as the right click left
  // it.
  carry_out(f);
  // The list frame shows while the list has the keyboard and its cues.
  if (state.active && !f.keys_elsewhere && winui::keyboard_in_use()) {
    const winui::Rect a = area;
    const theme::Color accent = winui::colour(Role::accent);
    // Four strips, each 2 points thick, drawn over the finished list along its edges.
    fill(f, {a.left, a.top, a.right, a.top + 2}, accent);
    fill(f, {a.left, a.bottom - 2, a.right, a.bottom}, accent);
    fill(f, {a.left, a.top, a.left + 2, a.bottom}, accent);
    fill(f, {a.right - 2, a.top, a.right, a.bottom}, accent);
  }
  if (f.rows == 0)
    detail::empty_state_step(f);
  detail::context_menu_step(f);
  // Last, so that it captures the column changes of the whole frame. Without it the next
  // follow_app_layouts would see a difference and put the saved layout back over the user's
  // change.
  keep_layout(app, state);
  return f.result;
}

} // namespace tov::main_window
