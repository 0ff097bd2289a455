#pragma once
// The design-system shell's cards below its header: the hero card with the
// "Add new download" button and the quick-action chips, the list card with
// its title, status tabs and view picker (the downloads list is drawn inside
// it by the list's own area), and on windows at least 860 points wide the
// column of side cards (the chosen download, the transfers right now, the
// first queue, the support banner). The cards never run a command: their
// buttons hand back shell actions, which the frame turns into one command.
//
// Threads: the UI thread, inside a frame of the main window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

// A button's action: 0 Add new download, 1 Add torrent, 2 Add magnet link,
// 3 Start Queue, 4 Stop Queue, 5 Stop All, 6 Delete Completed, 7 Scheduler,
// 10 the view choice at (x, y), 11 Stop, 12 Resume, 13 Open, 14 Open folder,
// 15 Properties (11 to 15 for the download `id`), 16 the "»" menu of the
// chips from `id` on at (x, y).
struct ShellCardAction {
  std::int32_t kind = 0;
  float x = 0;
  float y = 0;
  std::uint64_t id = 0;
  friend bool operator==(const ShellCardAction&, const ShellCardAction&) = default;
};

// The hero card's quick-action chips, in order, as the App stands: icon,
// label (English; `context` its translation context, or none), enabled,
// and the action a click pushes.
struct HeroChip {
  const char* icon;
  std::string_view label;
  const char* context;
  bool enabled;
  std::int32_t action;
};
inline constexpr std::size_t k_hero_chips = 6;
std::array<HeroChip, k_hero_chips> hero_chips(const app::App& app);

// The support telephone number of this build; empty in a build with no
// support line, whose column then leaves the support card out rather than
// show a number nobody answers.
inline constexpr std::string_view k_support_phone = "";

// Set by the frame each frame: the status tab (0 All, 1 Downloading,
// 2 Stopped or queued, 3 Finished), the four tab counters over the current
// view, and the view's untranslated title (none for all downloads).
struct ShellCardsState {
  // The hero card is shown; without it the list card takes its place
  // (a window too short for both, frame_layout.hpp).
  bool hero = true;
  std::uint8_t status_filter = 0;
  std::array<std::uint64_t, 4> counts{};
  std::optional<std::string> view_title;
};

struct ShellCardsResult {
  std::vector<ShellCardAction> actions;
  bool reset_scroll = false;         // a tab was chosen: the list goes to its top, the selection is refreshed
  winui::Rect list;                  // where the downloads list goes inside the list card
  std::optional<winui::Rect> column; // the side column, on wide windows
};

// `area`: (L, CT) to (R, B), CT being the top of the shell's 60-point header.
ShellCardsResult draw_shell_cards(app::App& app, ShellCardsState& state, const winui::Rect& area);

// The cards of the side column, top to bottom, while each fits whole.
void draw_side_cards(app::App& app, const winui::Rect& column, std::vector<ShellCardAction>& actions);

// Below this free space the downloads' drive is low.
inline constexpr std::uint64_t k_low_disk = 5'368'709'120;
bool low_disk(std::optional<std::uint64_t> free_bytes);

// How many of the side cards a column from `top` to `bottom` holds: each is
// drawn only when it fits whole, and none after one that does not. The
// fourth, the support card, is there only with a support number.
std::size_t side_cards_shown(float top, float bottom, bool low_disk,
                             std::string_view support_phone = k_support_phone);

} // namespace tov::main_window
