// The list's column header (sort, resize, move, auto-fit, the filter button,
// the column menu request), the ghost of a column being moved, and the
// column filter popup.
#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/host/frame_request.hpp"
#include "app/host/viewport.hpp"
#include "app/mainwin/list_view_frame.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_window.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::main_window::detail {
namespace {

using theme::Role;
using winui::Rect;
using Kind = HeaderDrag::Kind;

bool sorted_by(const ListFrame& f, std::uint64_t column) {
  const auto& c = f.view.columns;
  return c.sort_direction != list::SortDirection::unsorted && c.sort_column == column;
}

std::string_view column_title(std::uint64_t column) {
  return i18n::tr_in("column", list::k_columns[column].title);
}

const list::ColumnSpan* span_at(const ListFrame& f, float x) {
  for (const auto& span : f.spans)
    if (x >= span.left && x <= span.right)
      return &span;
  return nullptr;
}

// The column whose right edge lies within 4 points of x.
const list::ColumnSpan* edge_at(const ListFrame& f, float x) {
  for (const auto& span : f.spans)
    if (std::abs(x - (span.right + 0.5F)) <= 4)
      return &span;
  return nullptr;
}

// Shares its x range with the popup's placement through filter_button_x, so sorting a column moves
// both to make room for the arrow.
Rect filter_button(const ListFrame& f, const list::ColumnSpan& span) {
  const auto [left, right] = list::filter_button_x(span.left, span.right, sorted_by(f, span.column));
  return {left, f.geo.top + 6, right, f.geo.top + f.header_h - 6};
}

// Measures the cell text of every row, not just the drawn ones, so the cost grows with the list.
// Column 9 is translated before measuring, to get the width of the translated text. The title is
// measured too and passed on with the cells.
void auto_fit(ListFrame& f, std::uint64_t column) {
  std::vector<float> cells;
  cells.reserve(f.rows);
  for (std::size_t r = 0; r < f.rows; ++r) {
    const auto& row = f.state.rows.row(r);
    std::string_view text = row.cells[column];
    if (column == 9)
      text = i18n::tr(text);
    cells.push_back(winui::layout_text(f.font, list::isolate_cell_text(column, text)));
  }
  const float header = winui::layout_text(f.font, column_title(column));
  list::resize_column(f.view.columns, column, list::auto_fit_width(column, header, cells));
}

void open_popup(ListFrame& f, const list::ColumnSpan& span) {
  const float x = list::filter_popup_x(span.left, span.right, sorted_by(f, span.column), f.area.right);
  // The horizontal offset is kept with the popup because its x is fixed here; filter_popup_step
  // closes it once the list has scrolled sideways from that offset. Opening one replaces any popup
  // already open.
  f.state.popup = FilterPopup{span.column, x, f.geo.top + f.header_h, f.view.columns.horizontal_offset};
}

// Runs the header's drag as a small state machine. A press on an edge starts resizing, a press
// elsewhere in a cell is pressed, and pressed becomes moving after 5 points of travel. The release
// acts on the state reached and clears it. Only the start needs the pointer over the header; a
// drag goes on outside it.
void header_input(ListFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  auto& drag = f.state.drag;
  auto& columns = f.view.columns;
  const Rect header{f.geo.left, f.geo.top, f.geo.columns_right + 1, f.geo.top + f.header_h};
  const bool over = f.pointer && header.contains(f.pointer->x, f.pointer->y);
  const float px = f.pointer ? f.pointer->x : 0;

  if (over && drag.kind == Kind::none && edge_at(f, px))
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (over && io.MouseClicked[1])
    f.result.header_menu = ImVec2(f.sx(px), f.pointer->y);

  // Handled before the single press, because ImGui reports the second click as a click too.
  // Without the early return the same click would start a resize straight after the fit.
  if (over && io.MouseDoubleClicked[0]) {
    if (const auto* edge = edge_at(f, px)) {
      auto_fit(f, edge->column);
      drag = {};
      return;
    }
  }
  if (over && io.MouseClicked[0] && drag.kind == Kind::none) {
    // Edges are tried before cells, so a press near a boundary resizes instead of sorting or
    // moving.
    if (const auto* edge = edge_at(f, px)) {
      const float width = edge->right - edge->left + 1;
      drag = {Kind::resizing, width, px, edge->column};
    } else if (const auto* span = span_at(f, px)) {
      drag = {Kind::pressed, 0, px, span->column};
    }
  }
  if (drag.kind == Kind::resizing) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The width is worked out from the values at the press, not from the last frame, so rounding
    // does not add up. A column 120 wide pressed at 300 with the pointer now at 325.4 becomes 145.
    if (f.pointer)
      list::resize_column(columns, drag.column, std::round(drag.start + px - drag.start_x));
  } else if (drag.kind == Kind::pressed && f.pointer && std::abs(px - drag.start_x) >= 5) {
    for (const auto& span : f.spans)
      if (span.column == drag.column)
        drag = {Kind::moving, drag.start_x - span.left, drag.start_x, drag.column};
  }
  if (!io.MouseDown[0] && drag.kind != Kind::none) {
    // Without a pointer at the release the move is dropped and the column stays where it was.
    if (drag.kind == Kind::moving && f.pointer) {
      const float edge = list::nearest_column_edge(f.spans, px);
      list::move_column(columns, drag.column, list::drop_position(f.spans, drag.column, edge));
    } else if (drag.kind == Kind::pressed) {
      const list::ColumnSpan* span = nullptr;
      for (const auto& s : f.spans)
        if (s.column == drag.column)
          span = &s;
      // The point of the press decides, not that of the release, and the fixed middle height
      // leaves only x to matter. A press above or below the funnel but within its x range thus
      // opens the popup and does not sort.
      if (span && filter_button(f, *span).contains(drag.start_x, f.geo.top + f.header_h / 2)) {
        open_popup(f, *span);
      } else if (span) {
        list::click_header(columns, span->column);
        f.result.sort_changed = true;
      }
    }
    drag = {};
  }
}

void paint_funnel(ListFrame& f, Rect button, theme::Color colour) {
  const float cx = std::floor((button.left + button.right) / 2), y = button.top;
  const ImU32 col = winui::to_imgui(colour);
  // These points go straight to the draw list, so each x is mapped through f.sx here, while the
  // stem below is passed to fill in list points.
  const ImVec2 quad[] = {
      {f.sx(cx - 5), y + 1}, {f.sx(cx + 5), y + 1}, {f.sx(cx + 1), y + 5}, {f.sx(cx - 1), y + 5}};
  f.painter.AddConvexPolyFilled(quad, 4, col);
  fill(f, {cx - 1, y + 5, cx + 1, y + 11}, colour);
}

void header_paint(ListFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  const float T = f.geo.top, H = f.header_h;
  const auto& drag = f.state.drag;
  const Rect header{f.geo.left, T, f.geo.columns_right + 1, T + H};
  const Rect clip = f.screen(header);
  f.painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  { // layered: each title is cut to its own cell
    const Layered layered(f);
    const winui::ScrollsSideways scrolled; // the titles scroll with the columns
    fill(f, {header.left, T, header.right, T + H - 1}, winui::colour(Role::header));
    const bool over_header = f.pointer && header.contains(f.pointer->x, f.pointer->y);
    for (const auto& span : f.spans) {
      const std::uint64_t c = span.column;
      const Rect cell{span.left, T, span.right, T + H - 1};
      const bool hovered =
          over_header && drag.kind == Kind::none && f.pointer->x >= span.left && f.pointer->x <= span.right;
      const bool sorted = sorted_by(f, c);
      if (hovered)
        fill(f, cell, winui::colour(io.MouseDown[0] ? Role::subtle_pressed : Role::subtle_hot));
      else if (sorted)
        fill(f, cell, winui::colour(Role::header_sorted));
      if (sorted) {
        const bool ascending = f.view.columns.sort_direction == list::SortDirection::ascending;
        // Draws the arrow as four bars 1, 3, 5 and 7 points wide. Ascending puts the narrowest on
        // top, so it points up; descending reverses the order of the bars.
        for (int i = 0; i < 4; ++i) {
          const float y = T + std::floor(H / 2) - 2 + static_cast<float>(ascending ? i : 3 - i);
          fill(f, {span.right - 9 - i, y, span.right - 9 + i + 1, y + 1},
               winui::colour(Role::header_sort_arrow));
        }
      }
      fill(f, {span.right, T, span.right + 1, T + H - 1}, winui::colour(Role::header_sep));

      const Rect button = filter_button(f, span);
      const bool filtered = list::is_set(f.view.filters[c]);
      const bool open = f.state.popup && f.state.popup->column == c;
      const bool button_hot = f.pointer && button.contains(f.pointer->x, f.pointer->y);
      // The same 44 points at which header_title_room keeps space for the funnel; change both
      // together or the title runs under it. Wide cells show the funnel all the time, faint until
      // it is hovered, open or filtering. Narrower ones show it only in those cases, on a patch
      // that hides the title behind it.
      const bool wide = span.right - span.left + 1 >= 44;
      if (wide) {
        theme::Color colour = winui::colour(Role::header_sort_arrow);
        if (filtered)
          colour = winui::colour(Role::accent);
        else if (!button_hot && !open)
          colour = scaled(colour, 0.45F);
        paint_funnel(f, button, colour);
      } else if (filtered || button_hot || open) {
        fill_rounded(f, button, winui::size(theme::Size::radius_part), winui::colour(Role::header));
        paint_funnel(f, button, winui::colour(filtered ? Role::accent : Role::header_sort_arrow));
      }

      const std::string_view title = column_title(c);
      const float room = list::header_title_room(span.right - span.left + 1, sorted);
      // A title is cut to the column the user sized; its tip shows it whole.
      std::string cut;
      {
        const winui::CutsAt at(winui::CutPlace::list_column);
        cut = winui::elide_to_width(f.font, title, room);
      }
      // The room is zero or negative in a very narrow column, where no title is drawn. The cut
      // text is still made, as the tip below compares it with the full title.
      if (room > 0) {
        f.on_layer(ListFrame::texts, [&] {
          winui::paint_text(f.painter, f.font, span.left + 6, T + 15, cut, winui::colour(Role::text));
        });
      }
      const Rect title_rect{span.left, T, span.right + 1, T + H};
      const bool over_title =
          f.pointer && drag.kind == Kind::none && title_rect.contains(f.pointer->x, f.pointer->y);
      // The queue column is hardly wider than its filter button, which
      // covers its title: its name shows over the whole cell, button too.
      if (over_title && c == 1)
        winui::full_text_tip_b(f.screen(title_rect), {"list-title", c}, i18n::tr_in("column", "Queue"));
      else if (over_title && !button_hot && cut != title)
        winui::full_text_tip_b(f.screen(title_rect), {"list-title", c}, title);
    }
  }
  f.painter.PopClipRect();
}

// The filter popup's body, in its own window's points from (0, 0).
struct PopupBody {
  bool close = false;
};

// Draws the controls and writes each edit into the view's filter at once, so closing by any way
// keeps what was entered. The only thing handed back is whether to close; the caller resets the
// popup.
PopupBody popup_body(ListFrame& f, std::uint64_t column, float w, float h, bool own_window) {
  PopupBody out;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  winui::draw_menu_frame(painter, {0, 0, w, h});
  list::ColumnFilter& filter = f.view.filters[column];
  const auto choices = list::filter_choices(column);
  const std::string_view title = column_title(column);
  if (choices.empty()) {
    const std::string caption = i18n::format_named(i18n::tr("{column} contains"), {{"column", title}});
    winui::caption(painter, 10, 20, caption, winui::colour(Role::text));
    std::string text;
    if (const auto* t = std::get_if<list::TextFilter>(&filter))
      text = t->text;
    const Rect field{10, 28, 220, 49};
    const ImGuiID editor = winui::text_box_id(field);
    // Takes the focus only while no other item is active, so a button being pressed in the popup
    // keeps its press.
    if (own_window && ImGui::GetActiveID() != editor && ImGui::GetActiveID() == 0)
      winui::focus_editor(editor);
    (void)winui::text_field(field, text, true, false);
    if (winui::push_button({10, h - 30, 100, h - 9}, "Clear", winui::ButtonKind::normal, false).clicked)
      text.clear();
    // An empty text is stored as no filter at all, which is also how Clear takes effect.
    if (text.empty())
      filter = std::monostate{};
    else
      filter = list::TextFilter{text};
    if (own_window && winui::enter_pressed())
      out.close = true;
    if (winui::push_button({w - 90, h - 30, w - 10, h - 9}, "Close", winui::ButtonKind::normal, false)
            .clicked)
      out.close = true;
  } else {
    winui::caption(painter, 10, 20, i18n::tr("Show"), winui::colour(Role::text));
    const auto* set = std::get_if<list::ChoicesFilter>(&filter);
    std::vector<std::string> kept;
    bool changed = false;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      // Without a stored choice filter every box shows ticked. The values compared and stored are
      // the English choices.
      bool on = !set || std::ranges::find(set->values, choices[i]) != set->values.end();
      const bool was = on;
      (void)winui::check_box(12, 28 + 18 * static_cast<float>(i), on, choices[i], true);
      changed = changed || on != was;
      if (on)
        kept.emplace_back(choices[i]);
    }
    // All boxes ticked is stored as no filter: unticking one of five statuses keeps the other
    // four, and ticking it again returns to monostate. With none ticked an empty set is stored,
    // which shows every box off next time. set points into filter, so it must not be read after
    // this assignment.
    if (changed)
      filter = kept.size() == choices.size() ? list::ColumnFilter{std::monostate{}}
                                             : list::ColumnFilter{list::ChoicesFilter{kept}};
    // The limit of 122 ends the button at 132, 8 points short of Close, which starts at 140 in a
    // popup 230 wide.
    const float show_w = std::clamp(winui::text_width("Show all", 90), 90.0F, 122.0F);
    if (winui::push_button({10, h - 28, 10 + show_w, h - 7}, "Show all", winui::ButtonKind::normal, false)
            .clicked)
      filter = std::monostate{};
    if (winui::push_button({w - 90, h - 28, w - 10, h - 7}, "Close", winui::ButtonKind::normal, false)
            .clicked)
      out.close = true;
  }
  if (own_window && winui::escape_pressed())
    out.close = true;
  return out;
}

} // namespace

// Input runs before painting, so the header is drawn with the drag state, sort and popup that this
// frame's input left.
void header_step(ListFrame& f) {
  header_input(f);
  header_paint(f);
}

void column_ghost_step(ListFrame& f) {
  const auto& drag = f.state.drag;
  if (drag.kind != Kind::moving || !f.pointer)
    return;
  const float T = f.geo.top, H = f.header_h;
  float width = 0;
  for (const auto& span : f.spans)
    if (span.column == drag.column)
      width = span.right - span.left + 1;
  const float x = f.pointer->x - drag.start;
  // The foreground list is used so the ghost lies over the rows and is not cut by the header's
  // clip.
  ImDrawList& fg = *ImGui::GetForegroundDrawList();
  const auto on_top = [&](Rect r, theme::Color c) { winui::fill_rect(fg, f.screen(r), c); };
  on_top({x, T, x + width, T + H}, winui::colour(Role::list_drag_ghost));
  winui::paint_text(fg, f.font, x + 6, T + 15, column_title(drag.column), winui::colour(Role::text));
  // The same edge search as on release in header_input, so the mark shows where the column will
  // land.
  const float e = list::nearest_column_edge(f.spans, f.pointer->x);
  on_top({e - 1, T, e + 1, T + H - 1}, winui::colour(Role::accent));
}

// Keeps the open popup going for one frame: it gathers the reasons to close, applies typed keys,
// then either resets the popup or draws it in its native window.
void filter_popup_step(ListFrame& f) {
  auto& state = f.state;
  if (!state.popup)
    return;
  // A copy, because state.popup may be reset below while the column and position are still in use.
  const FilterPopup popup = *state.popup;
  const float h = list::filter_popup_height(popup.column);
  const float w = list::k_popup_width;
  bool close = false;
  if (winui::escape_pressed())
    close = true;
  if (f.any_press && f.pointer &&
      list::press_closes_popup(f.pointer->x, f.pointer->y, popup.x, popup.y, h, f.header_h))
    close = true;
  if (f.view.columns.horizontal_offset != popup.opened_offset)
    close = true;
  // Keys typed into the list while a text popup is open edit its text, so
  // that typing works whether or not the popup's window has the focus.
  if (list::filter_choices(popup.column).empty()) {
    ImGuiIO& io = ImGui::GetIO();
    auto& filter = f.view.filters[popup.column];
    std::string text;
    if (const auto* t = std::get_if<list::TextFilter>(&filter))
      text = t->text;
    for (ImWchar c : io.InputQueueCharacters) {
      // Room for the four bytes of the longest UTF-8 character and the closing zero.
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, c);
      text += utf8;
    }
    // Emptied so that no code later in this frame takes the same characters a second time.
    io.InputQueueCharacters.resize(0);
    if (winui::key_pressed(io.KeyMap[ImGuiKey_Backspace]) && !text.empty()) {
      // Steps back over continuation bytes to remove a whole character. For the bytes 61 C3 A9 the
      // cut goes from 2 to 1, leaving "a" and not half a letter.
      std::size_t cut = text.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
      text.resize(cut);
    }
    filter = text.empty() ? list::ColumnFilter{std::monostate{}} : list::ColumnFilter{list::TextFilter{text}};
    if (winui::enter_pressed())
      close = true;
  }
  // Comes after the typing step, so characters that arrive in the same frame as the closing key or
  // press still reach the filter.
  if (close) {
    state.popup.reset();
    return;
  }
  // In a mirrored view f.sx turns the popup's left edge into its right one, so the width is taken
  // off: a mapped x of 700 gives a window starting at 470.
  const float screen_x = f.sx(popup.x) - (winui::mirror_axis() ? w : 0);
  bool drawn = false;
  if (viewport::Viewport* native = viewport::Viewport::in_frame()) {
    viewport::NativeWindow* owner = viewport::Viewport::framing();
    const auto [wx, wy] = native->screen_position(*owner);
    const viewport::PopupPlace place{"list-filter", wx + static_cast<int>(std::lround(screen_x)),
                                     wy + static_cast<int>(std::lround(popup.y)), static_cast<int>(w),
                                     static_cast<int>(h)};
    // The column is part of the id, so popups of different columns get different ids.
    const unsigned id = static_cast<unsigned>(ImHashStr("list-filter")) + static_cast<unsigned>(popup.column);
    // Declared outside the callback so its answer can be read once the window has been shown;
    // close stays false if the body did not run.
    PopupBody body;
    viewport::NativeWindow* shown =
        chrome::show_popup_window(*native, id, place, [&](viewport::NativeWindow&) {
          // The popup mirrors about its own width, not the list's, and the returned object has to
          // live until the body is drawn.
          auto ltr = winui::push_mirror(i18n::is_rtl(), 0, w);
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
          ImGui::Begin("list-filter", nullptr,
                       ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoSavedSettings);
          body = popup_body(f, popup.column, w, h, true);
          ImGui::End();
          ImGui::PopStyleVar();
        });
    if (shown) {
      drawn = true;
      if (body.close)
        state.popup.reset();
      viewport::Viewport::wake();
    }
  }
  // Without a native window to show it in, the popup cannot stay open.
  if (!drawn)
    state.popup.reset();
  // Reached on each pass that did not return early, even when the popup has just been reset.
  winui::request_frame_within(std::chrono::milliseconds(100));
}

} // namespace tov::main_window::detail
