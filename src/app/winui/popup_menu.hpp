#pragma once
// A small context menu drawn over its owner's window (above everything in
// it): rows of commands and separators, a row under the pointer or chosen
// by Up, Down, Home and End highlighted, a command run by a click, Enter,
// Space or its access key (greyed ones never run), and closed by Escape or
// a press outside. Its state is kept under the owner widget's id.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

struct MenuRow {
  int command = -1; // -1: a separator
  std::string_view label; // English, "&" before the access key
  bool enabled = false;
  bool checked = false;  // marked with a radio dot
  bool verbatim = false; // the label is shown as given: not translated, no access key
};

enum class MenuOutcome : std::uint8_t { open, neighbour, dismissed, chosen };

struct MenuResult {
  MenuOutcome outcome = MenuOutcome::open;
  int command = -1;
  bool by_pointer = false; // dismissed by a press elsewhere, which takes the focus there
};

// Opens the owner's menu with its top-left corner at (x, y) (its top-right
// corner inside a right-to-left region); `highlighted`: the row the keyboard
// starts on, or -1.
void open_menu_at(ImGuiID owner, float x, float y, int highlighted = -1);
bool menu_open(ImGuiID owner);
void close_menu(ImGuiID owner);
// Where the open menu was drawn last.
std::optional<Rect> menu_rect(ImGuiID owner);

// One frame of the owner's open menu (none when closed); a chosen or
// dismissed menu is closed. `just_opened`: the press that opened it is not
// one on it.
std::optional<MenuResult> drive_menu(ImGuiID owner, std::span<const MenuRow> rows, bool just_opened);

// Hides this frame's pointer presses from a widget drawn under the owner's
// open menu while the pointer is on the menu; puts them back when it goes.
class [[nodiscard]] MenuPointerGuard {
public:
  explicit MenuPointerGuard(ImGuiID owner);
  ~MenuPointerGuard();
  MenuPointerGuard(const MenuPointerGuard&) = delete;
  MenuPointerGuard& operator=(const MenuPointerGuard&) = delete;

private:
  bool hidden_ = false;
  bool clicked_[2] = {};
};

} // namespace tov::winui
