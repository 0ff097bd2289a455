#pragma once
// The show request's names that open what the window layer draws: the main
// menu bar's menus ("menu:N", "menu:N:theme" with its Theme submenu, also
// "draw" and "size"), the list's context menu ("menu:WORD" with a download,
// "menu:torrent" with its Torrent submenu, "context"), the interface zoom
// ("zoom:F", off-screen runs only), the main window minimized ("minimized")
// the existing-files question with sample files ("existing-files") and the
// duplicate-link question about the first download's address ("duplicate").
// A name (app::window_layer_name) arrives through the model's window
// requests and is carried out at the start of the next frame, where the
// window's state is at hand.
//
// Threads: the UI thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/dialogs/existing_files/existing_files.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/shell/drop_targets.hpp"

namespace tov::show_names {

// What "menu" opens for its detail.
struct MenuShow {
  enum class Kind : std::uint8_t { main_menu, download_menu };
  Kind kind = Kind::main_menu;
  std::size_t index = 0; // main_menu: the menu bar's menu
  std::string submenu;   // main_menu: "theme", "draw", "size" or empty
  bool torrent = false;  // download_menu: with its torrent submenu
  friend bool operator==(const MenuShow&, const MenuShow&) = default;
};
// A detail that does not start with a digit opens the first download's
// menu when there is one; otherwise it is a menu index (0 when it does not
// read as one), optionally followed by ":" and a submenu word.
MenuShow menu_show(std::string_view detail, bool has_download);

// Between frames: the names that came since the last frame and the windows
// they opened.
struct ShownWindows {
  std::vector<app::ShowRequest> pending;
};

// Before the main window's frame: carries out the names that came (`main`:
// the main window to minimize, `drops`: the drop-target window whose menu
// "drop-target-menu" opens; none in tests without them).
void carry_out(app::App& app, ShownWindows& shown, dialogs::DialogStates& states,
               main_window::MainWindow& main_state, viewport::NativeWindow* main,
               drop_targets::DropTargets* drops = nullptr);

} // namespace tov::show_names
