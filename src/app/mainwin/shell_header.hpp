#pragma once
// The design-system shell's 60-point header: the band with the program's
// icon and its wordmark, the menu row right of the wordmark (drawn by the
// menu strip), a search box over the file names and three icon buttons
// (Scheduler, the light or dark palette, Options). Its buttons hand back
// shell actions; the frame turns them into one command.
//
// Threads: the UI thread, inside a frame of the main window.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwin/shell_cards.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

// The search box is left out below this room.
inline constexpr float k_least_search_room = 150;
inline constexpr float k_widest_search_box = 260;

// The search box's span (left, right) between the menu row's right end and
// the icon buttons of a header ending at `right`; none when it has no room.
std::optional<std::pair<float, float>> shell_search_span(float menu_row_right, float right);

// The wider of the wordmark's two lines, translated: the menu row starts
// 22 points after it.
float shell_wordmark_width();

struct ShellHeaderResult {
  std::vector<ShellCardAction> actions; // 7 Scheduler, 8 Options, 9 the light or dark palette
  bool search_changed = false;          // the list goes to its top, the selection is refreshed
  bool search_shown = false;
};

// `area`: (L, CT) to (R, B); `menu_row`: the row the menu strip takes in
// the header (its right end limits the search box).
ShellHeaderResult draw_shell_header(std::string& search_text, const winui::Rect& area,
                                    const winui::Rect& menu_row);

} // namespace tov::main_window
