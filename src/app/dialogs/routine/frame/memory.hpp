#pragma once
// What the dialog frame keeps about each dialog between frames, by the
// dialog's name ("about", "confirm-Redownload", "properties-7"): where its
// window was placed, which pass showed it last, how its native frame was
// prepared, the upkeep of its window (theme, shown, raised), its scroll pane
// and the extra height its body asked for. Nothing of it is saved across
// runs.
//
// Threads: the UI thread only (the table is thread-local).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace tov::dialogs {

struct DialogMemory {
  // The window's place (points) and the interface zoom it was worked out at.
  std::optional<std::array<float, 3>> position;
  // The main window's pass in which the frame last ran for the dialog.
  std::optional<std::uint64_t> window_pass;
  // (width, height marker) the native frame was last prepared for; the
  // marker is the height plus 1,000,000 while the theme draws the caption.
  std::optional<std::pair<float, float>> framed;
  // The native frame was prepared for a drawn caption (its hit areas may be
  // handed to the window).
  bool native_ready = false;
  bool focus_sent = false;
  // The opening (dialog_opening) whose first frame forgot the keys the
  // window held.
  std::optional<std::uint64_t> keys_cleared_opening;
  std::optional<float> scale_seen;
  // Window upkeep.
  std::optional<bool> theme_dark;
  std::optional<std::uint64_t> theme_pass;
  std::optional<bool> shown;
  std::optional<std::uint32_t> front;
  std::optional<double> hidden_since;
  // The scroll pane: the body's offset, and the widget that had the focus
  // when the pane last looked.
  std::optional<ImVec2> pane;
  std::optional<ImGuiID> pane_focus;
};

// The dialog's record, made empty on first use.
DialogMemory& dialog_memory(std::string_view name);
// The openings of the dialog so far: raised by every reset of its window
// state, mixed into the identifiers of its widgets so that an opening never
// reuses the widget state of the one before.
std::uint64_t dialog_opening(std::string_view name);
void raise_dialog_opening(std::string_view name);

// The extra height (points) a body asked for; kept across openings.
float extra_height(std::string_view name);
// Asks for `height` (rounded up, at least 0) more points in the next frame;
// a change asks for another frame.
void set_extra_height(std::string_view name, float height);
// (lines - base_lines) x 13 points, 0 with fewer lines than the base.
void set_extra_lines(std::string_view name, std::uint64_t lines, std::uint64_t base_lines);

// Empties the table (tests).
void forget_all_dialog_memory();

} // namespace tov::dialogs
