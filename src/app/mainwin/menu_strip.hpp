#pragma once
// The main window's menu bar: the five titles as a row, which menu is open,
// Alt, F10 and Alt with an access key opening one from the keyboard, the
// open menu shown as a popup window of its own, and the chosen entry's
// command handed back for the frame's command slot.
//
// Threads: the UI thread, inside the main window's frame.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app/chrome/menu_bar.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

// Kept between frames.
struct MenuStripState {
  std::optional<std::size_t> keyboard_menu; // the open main menu, 0 to 4
  bool alt_down = false;                    // Alt was held in the previous frame
  bool alt_alone = false;                   // Alt went down and nothing else since
  bool alt_went_down = false;               // this frame: every open popup closes
  // A submenu (its English label) to show with the menu when it opens.
  std::optional<std::string_view> open_submenu;
};

// What the keyboard did this frame, read from the toolkit's input.
struct MenuKeys {
  bool alt = false; // held now
  bool ctrl = false, shift = false, command = false;
  // The character typed or the key pressed with Alt (UTF-8, lower-cased),
  // the last of the frame; its key, when a key gave it.
  std::optional<std::string> candidate{};
  int candidate_key = -1;
  bool something_pressed = false;
  bool f10_alone = false;
};
MenuKeys read_menu_keys();

// The five titles' access characters (UTF-8, lower-cased; empty for a
// title without one).
using AccessCharacters = std::array<std::string, 5>;

// Which menu the keys open, if any, given the five access characters;
// updates the Alt flags.
std::optional<std::size_t> keyboard_menu_choice(MenuStripState& state, const MenuKeys& keys,
                                                const AccessCharacters& access);

// Frame step 4: runs only while no menu is open, no context menu is asked
// for and no text field has the keyboard focus (`blocked`).
void menu_keyboard_access(MenuStripState& state, bool blocked);

struct MenuRow {
  winui::Rect row;        // origin and width; 20 points high
  float popup_offset = 0; // below the row, in the shell 6
  bool pills = false;     // the design-system style
};

// The five titles laid out side by side: the menu bar's table, each title
// widened to its label measured in the face it is painted in (the bold one
// of the design-system style), so that no title runs into the next.
std::vector<chrome::MenuBarEntry> menu_titles(bool pills);

// Frame step 6: the row and the open menu's popup; the chosen command, for
// the selection.
std::optional<app::UiCommand> menu_row(const app::App& app, MenuStripState& state, const MenuRow& row);

} // namespace tov::main_window
