#pragma once
// The main window, drawn once per frame inside its native window: the
// title bar, the menu bar, the toolbar (classic look) or the workspace
// header or the design-system shell, the categories and queues panel, the
// downloads list, the details pane and the status strip, placed at absolute
// coordinates from the window's size. Each region files at most one
// command into the frame's slot; the frame carries it out once, at its end.
//
// The areas draw in points; the interface zoom is the window layer's
// (viewport::Viewport::set_zoom), so every area is zoomed without knowing.
// Facts an area needs from the frame are fields of its state that the frame
// sets each frame (`WorkspaceHeaderState`'s counters, for one).
//
// Threads: the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/mainwin/details_pane.hpp"
#include "app/mainwin/frame_layout.hpp"
#include "app/mainwin/list_view.hpp"
#include "app/mainwin/menu_strip.hpp"
#include "app/mainwin/popup_menus.hpp"
#include "app/mainwin/shell_cards.hpp"
#include "app/mainwin/side_panel.hpp"
#include "app/mainwin/status_strip.hpp"
#include "app/mainwin/workspace_header.hpp"
#include "app/settings/fields.hpp"
#include "base/version.hpp"

namespace tov::viewport {
class NativeWindow;
class Viewport;
} // namespace tov::viewport

namespace tov::main_window {

// What a button of the design-system shell asks for (0 to 15).
struct ShellAction {
  std::int32_t kind = 0;
  float x = 0, y = 0;   // kinds 10 and 16: where the view choice or the "»" menu opens
  std::uint64_t id = 0; // kinds 11 to 15: the download; 16: the first chip left out
};
// The command of a shell action; none for kinds 10 and 16 (menus) and
// unknown kinds.
std::optional<app::UiCommand> shell_action_command(const ShellAction& action);

// The frame's one command, with its target: the selection, or one download.
struct CommandSlot {
  std::optional<app::UiCommand> command;
  bool use_clicked = false;
  std::uint64_t clicked_id = 0;
  bool empty() const { return !command; }
  void put(app::UiCommand c) { command = std::move(c), use_clicked = false; }
  void put_if_empty(app::UiCommand c) {
    if (empty())
      put(std::move(c));
  }
};

struct MainWindow {
  // ---- The frame's own. ----
  MenuStripState menu;
  // The one context or drop-down menu open (or asked for), shown by
  // main_window::show_popup_menu.
  main_window::PopupMenus popups;
  std::optional<settings::DownloadsView> last_view;
  std::uint8_t status_filter = 0;
  std::string search_text;
  bool selection_refresh = false;
  // The list's scroll goes back to the top this frame (view, tab or search
  // changed); the list's own state takes it.
  bool reset_list_scroll = false;
  // The downloads workspace is in effect: the flag of the list state in use.
  bool workspace = false;
  std::vector<ShellAction> shell_actions; // this frame's
  bool started = false;                   // the first frame ran
  bool fitted = false;                    // fitted to its monitor once
  // Whether the window was mapped when last asked, and the input and
  // window-state counts then: asked again only once either moved.
  struct ShownSeen {
    bool shown = true;
    std::uint64_t events = 0;
    std::uint64_t changes = 0;
  };
  std::optional<ShownSeen> shown_seen;
  MainWindowLook look = MainWindowLook::classic;
  FrameLayout layout;                          // of the last frame, for tests
  std::vector<std::uint64_t> logged_selection; // as the debug log last told it
  // ---- The areas' states. ----
  main_window::ListViewState list_view;
  main_window::ListViewState other_list_view; // of the layout not in use
  main_window::StatusStripState status_strip;
  main_window::SidePanelState side_panel;
  main_window::DetailsPaneState details_pane;
  main_window::ShellCardsState shell_cards;
  WorkspaceHeaderState workspace_header;

  // Files a menu request with the next generation.
  void request_menu(const main_window::ContextMenuRequest& request);
  // A context or drop-down menu is open: one of the window's, or the
  // downloads list's own (its right-click menu).
  bool menu_open() const {
    return popups.request.kind != main_window::MenuKind::none || list_view.menu.has_value();
  }
};

// The window's title, and the key by which it is found.
inline constexpr std::string_view k_main_title = version::k_named;

// While connected, the App's idea of the rows in view (Select All, the next
// selection after a removal, Find) is this window's list: the same rows,
// filtered once. `state` must outlive the connection; disconnect before it
// goes.
void connect_list(app::App& app, MainWindow& state);
void disconnect_list(app::App& app);

// When the workspace in effect differs from `workspace`, the two layouts'
// list states change places.
void apply_workspace(app::App& app, MainWindow& state);

// The four counters of the status tabs over the downloads in `view`: all,
// Downloading, Queued or Stopped, Complete.
std::array<std::uint64_t, 4> status_counts(const app::App& app, const settings::DownloadsView& view);
// The view's title, untranslated; none for all downloads.
std::optional<std::string> view_title(const app::App& app, const settings::DownloadsView& view);

// Once per frame before the main window's frame: the zoom in effect given
// to the windows (and, unless TOV_ZOOM fixes it, to the settings), the
// smallest window size at that zoom, and the window fitted to its monitor
// at the first frame and again after every change of the zoom.
void before_main_frame(app::App& app, MainWindow& state, viewport::Viewport& viewport,
                       viewport::NativeWindow& window);

// Inside the main window's frame: the whole window.
void draw_main_window(app::App& app, MainWindow& state, viewport::NativeWindow& window);

} // namespace tov::main_window
