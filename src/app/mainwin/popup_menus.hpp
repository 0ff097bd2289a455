#pragma once
// The main window's context and drop-down menus: one request at a time
// (what was clicked, where, and a serial that makes every new request a new
// popup), the entries of each kind built afresh every frame from the App,
// and the popup shown in its own native window. A chosen entry becomes one
// command for the frame to carry out; the popup never acts on the list.
//
// Threads: the UI thread, inside a frame of the main window.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/app/app.hpp"
#include "app/core/app/columns.hpp"
#include "app/mainwin/command_menu.hpp"
#include "app/mainwin/overflow_menu.hpp"
#include "app/mainwin/side_panel.hpp"
#include "app/settings/display_order.hpp"

namespace tov::main_window {

enum class MenuKind : std::uint8_t {
  view = 0,        // the downloads-view choice
  columns = 1,     // the list header's right click
  list = 2,        // the downloads list: a row's menu, or the list's own
  queue = 3,       // the Start Queue / Stop Queue drop-down
  torrent = 4,     // the Add Torrent drop-down
  drop_target = 5, // the drop target window's menu
  tree = 6,        // the categories and queues panel
  none = 7,
  overflow = 8, // the "»" button: the buttons of a row that did not fit
};

struct ContextMenuRequest {
  MenuKind kind = MenuKind::none;
  bool start = false;                     // queue: the Start Queue drop-down
  bool row_hit = false;                   // list: a row was clicked ...
  std::uint64_t download = 0;             // ... and this is its download
  TreeTarget tree{};                      // tree: the row clicked
  OverflowRow row = OverflowRow::toolbar; // overflow: the row's buttons ...
  std::size_t first_hidden = 0;           // ... from this one on
  float x = 0;                            // main-window points
  float y = 0;
  std::uint64_t generation = 0;
};

// The menu state the frame keeps between frames.
struct PopupMenus {
  ContextMenuRequest request;
  std::uint64_t serial = 0;
};

// Replaces any open request with this one under the next serial.
void file_menu(PopupMenus& menus, ContextMenuRequest request);
// The tree's request as the panel reported it.
void file_tree_menu(PopupMenus& menus, const TreeMenuRequest& request);

// What the menus read of the list besides the App.
struct MenuInputs {
  std::array<bool, list::k_column_count> visible{};
  bool column_filter_set = false; // some column has an active filter
  bool workspace_filter = false;  // the workspace is in effect and a tab or search is chosen
  // The main menus' own builders for the view choice and the queue
  // drop-down; empty: those requests show nothing and close.
  std::function<app::CommandMenu(const app::App&)> view_menu;
  std::function<app::CommandMenu(const app::App&, bool start)> queue_menu;
};

// The entries of each kind.
app::CommandMenu tree_menu(const app::App& app, const TreeTarget& target);
app::CommandMenu column_menu(const MenuInputs& inputs);
app::CommandMenu torrent_menu();
app::CommandMenu drop_target_menu();
// The entries of the request's kind; none for `none`, for the list's kind
// (the list shows its own menus) and for a kind whose builder the inputs lack.
std::optional<app::CommandMenu> request_menu(const app::App& app, const ContextMenuRequest& request,
                                             const MenuInputs& inputs);

// A chosen entry: the command, and the download it targets when the menu
// was a download's (else the selection).
struct ChosenCommand {
  app::UiCommand command;
  bool use_clicked = false;
  std::uint64_t clicked_id = 0;
};

// Shows the requested menu for this frame under the id "popup-{serial}".
// A choice or a close ends the request; the choice is handed back.
std::optional<ChosenCommand> show_popup_menu(const app::App& app, PopupMenus& menus,
                                             const MenuInputs& inputs);

} // namespace tov::main_window
