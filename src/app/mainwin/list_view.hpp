#pragma once
// The downloads list of the main window: the column header (sort, resize,
// move, auto-fit, the column filter popup), the rows in view with their
// icons, progress bars, selection and focus, the scroll bars, the keyboard
// and pointer input on the rows, the download context menu, the empty state,
// and the list's upkeep of the App's selection and saved column layouts.
//
// Immediate mode over the row model: each frame the model is refreshed
// (cheap when nothing changed) and only the rows in the visible slots are
// composed and painted, whatever the list's length.
//
// Threads: the UI thread, inside a frame of the main window's context.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/actions/selection.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/columns.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/mainwin/cell_texts.hpp"
#include "app/mainwin/row_model.hpp"
#include "app/mainwin/rows.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

// The header's drag, between the press and the release.
struct HeaderDrag {
  enum class Kind : std::uint8_t { none, resizing, pressed, moving };
  Kind kind = Kind::none;
  float start = 0;   // the width when a resize began, or a move's grab offset
  float start_x = 0; // the pointer's x at the press
  std::uint64_t column = 0;
};

// A column's filter popup while it is open, at (x, y) in the list's
// left-to-right points; it closes when the list scrolls sideways.
struct FilterPopup {
  std::uint64_t column = 0;
  float x = 0;
  float y = 0;
  float opened_offset = 0;
};

// The download context menu (a row hit) or the list menu (empty space), one
// at a time; a new request gets a new serial and so a new popup.
struct ListMenu {
  std::uint64_t serial = 0;
  bool on_row = false;
  std::uint64_t id = 0; // the clicked download
  ImVec2 at;            // in the window's points
  // A submenu (its English label) to show with the menu when it opens.
  std::optional<std::string_view> open_submenu{};
};

// One layout's part of the view: the classic and the workspace list keep
// their own columns and filters.
struct LayoutView {
  list::ColumnState columns;
  list::ColumnFilters filters = list::no_filters();
};

struct ListViewState {
  // ---- Set by the main window before each call. ----
  // The downloads workspace is in effect (the workspace and shell looks).
  bool workspace = false;
  // A popup menu or a menu of the menu bar is open: the list takes no keys.
  bool keyboard_paused = false;
  // The workspace's status tab and search text (its header edits them).
  list::StatusTab tab = list::StatusTab::all;
  std::string search;
  // A row to bring into view (Find, a new download); served and cleared.
  std::optional<std::size_t> scroll_request;
  // Assistive technology reads the tree: rows around the page get nodes too.
  bool assistive = false;

  // ---- The view's own, kept between frames. ----
  LayoutView classic{list::default_state(false)};
  LayoutView workspace_view{list::default_state(true)};
  // The App's saved layouts have been applied to the two states.
  bool layouts_loaded = false;
  list::RowModel rows;
  CellTexts cell_texts;
  HeaderDrag drag;
  std::optional<FilterPopup> popup;
  std::string type_ahead;
  double type_ahead_at = -1e9; // the input clock's seconds
  // A rubber band's origin in content coordinates, while one is drawn.
  std::optional<ImVec2> band_origin;
  bool band_add = false;
  // The list owns the keyboard: from the start, as the window's first
  // control, and again from a press in it (or Tab, Ctrl+A) once a press
  // elsewhere in the window or a control that takes keys (the categories
  // panel) had them.
  bool active = true;
  std::optional<ListMenu> menu;
  std::uint64_t menu_serial = 0;
  // What the selection was last pruned against: the rows' revision and the
  // selection it left.
  std::optional<std::uint64_t> pruned_revision;
  app::Selection pruned;

  LayoutView& current() { return workspace ? workspace_view : classic; }
  const LayoutView& current() const { return workspace ? workspace_view : classic; }
};

// A command the list asks the frame to carry out at the end of the frame
// (an entry of the context menu, the empty state's action), with its target:
// the clicked download, widened to the selection when that is selected.
struct ListCommand {
  app::UiCommand command;
  bool use_clicked = false;
  std::uint64_t clicked_id = 0;
};

// What the list reports to the frame besides what it carried out itself.
struct ListViewResult {
  // A right click on the header: the column menu is wanted at this point.
  std::optional<ImVec2> header_menu;
  std::optional<ListCommand> command;
  winui::Rect rows_rect; // where the rows (or the empty state) are drawn
  bool sort_changed = false;
  std::size_t shown = 0; // rows in view
};

// Draws the list into `area` (the window's points) and handles its input.
// Carried out at once: the selection changes, opening a download (double
// click, Enter), its properties (Alt+Enter) and the column layout upkeep
// (the App's saved layout follows the list; a change marks the list to be
// saved). A right click or the Menu key opens the context menu, which stays
// open over the next frames as a popup of the window.
ListViewResult draw_list_view(app::App& app, ListViewState& state, const winui::Rect& area);

// The ids of the rows the list shows, in display order: its rows brought
// up to date with the App first (cheap when nothing changed). Valid until
// the list is refreshed again.
std::span<const std::uint64_t> shown_ids(app::App& app, ListViewState& state);

// Carries out a command the list reported.
void run_list_command(app::App& app, const ListCommand& command);
// What a command the window ran changes in the view itself: the columns
// laid out afresh are shown from their start, and Clear all filters clears
// the column filters (the window clears its status tab and search too).
void follow_command(ListViewState& state, const app::UiCommand& command);

// Whether any column filter of the layout is set.
bool column_filter_active(const LayoutView& view);

} // namespace tov::main_window
