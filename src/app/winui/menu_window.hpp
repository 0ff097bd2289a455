#pragma once
// One level of a popup menu (the menu, or its open submenu) in a native
// window of its own: its size from its rows, its place kept on the
// monitor's work area, and its rows painted and hit-tested each frame.
// Inside a toolkit context without native windows (the headless program,
// widget tests) the level is painted over the caller's window instead, with
// the same rows and rules.
//
// Threads: the UI thread, inside a frame of the caller's window.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/winui/menu.hpp"
#include "app/winui/paint.hpp"

namespace tov::viewport {
class NativeWindow;
class Viewport;
struct PopupPlace;
} // namespace tov::viewport

namespace tov::chrome {

inline constexpr float k_row_height = 22;
inline constexpr float k_separator_height = 9;
inline constexpr double k_open_submenu_delay = 0.35;
// A level taller than its work area shows what fits between two strips
// with arrows; resting on a strip scrolls its way, as the wheel does.
inline constexpr float k_scroll_strip_height = 16;
inline constexpr float k_strip_rows_per_second = 14;
inline constexpr float k_wheel_rows = 3;

// Width and height of a level in points.
ImVec2 menu_size(std::span<const MenuEntry> entries, const MenuAdapter& adapter);

// (left, top, right, bottom) of a work area, or of a parent menu window.
using Box = std::array<float, 4>;

// The top-left corner of a w by h menu wanted at (x, y) (its top-right
// corner in a right-to-left language), kept inside the work area; a submenu
// passes its parent's box as the anchor and flips to the parent's other
// side instead of crossing the edge.
ImVec2 place_menu(std::optional<Box> work_area, float x, float y, float w, float h, std::optional<Box> anchor,
                  bool rtl);

// The work area of the monitor nearest to a screen point; none outside a
// frame of a native window, and while an off-screen test run keeps the
// windows off the screen.
std::optional<Box> monitor_work_area_points(float x, float y);

// The one-time native set-up of a popup's window, found by its handle:
// marked as a popup so that it is set up once. True only in the call that
// did it.
bool popup_window_attributes(viewport::NativeWindow& window);
// One frame of the popup `id` at `place`, drawn by `draw` (Viewport::
// show_popup), set up as a popup in its first frame and shown once it is;
// the popup's window, or none where it could not be shown.
viewport::NativeWindow* show_popup_window(viewport::Viewport& native, unsigned id,
                                          const viewport::PopupPlace& place,
                                          const std::function<void(viewport::NativeWindow&)>& draw);

// What one level sees of its window this frame.
struct PopupSurface {
  ImDrawList* painter = nullptr;
  float left = 0; // the level's top-left corner in the painter's points
  float top = 0;
  std::optional<ImVec2> pointer; // none when the pointer is outside
  bool released = false;         // the primary button went up this frame
  bool moved = false;
  bool focused = false;
  std::vector<int> keys; // presses received by the level's own window
  double now = 0;
  float wheel = 0;   // notches this frame, up positive
  float elapsed = 0; // seconds since the level's last frame
};

// What the driver hands to one level for one frame; "out" fields are read
// back after the call.
struct PopupFrame {
  ImGuiContext* ctx = nullptr; // the caller's
  MenuSlots slots;
  ImVec2 size;
  std::string_view id_source;
  unsigned depth = 0;
  bool rtl = false; // read right to left: mirrored, placed by its right edge
  std::span<const MenuEntry> entries;
  std::optional<std::size_t> selection;
  std::optional<std::size_t> open_submenu;
  // The level's height on the screen, in points: below `size.y` when the
  // level is taller than its work area and scrolls; how far it scrolled.
  float view_height = 0;
  float scroll = 0; // in and out
  const MenuAdapter* adapter = nullptr;
  MenuOutcome* outcome = nullptr;                            // out: set on activation
  std::optional<std::pair<std::size_t, float>> open_request; // out: a submenu row and its top
  std::optional<std::pair<std::string_view, float>> hover;   // out: a row's hover text and its top
  bool news = false; // out: the caller's window should run another frame
};

// The scroll that keeps `row` (an entry's index) between the strips of a
// level `view_height` points high, moved no more than it must; 0 for a level
// that needs no scrolling.
float scroll_to_show(std::span<const MenuEntry> entries, float view_height, float scroll,
                     std::optional<std::size_t> row);
// `scroll` kept within what a level of that height can scroll.
float clamp_scroll(std::span<const MenuEntry> entries, float view_height, float scroll);

// Paints one level and turns its pointer input into the menu's state.
void popup_window(const PopupSurface& surface, PopupFrame& frame);

// Shows one level at (x, y) in screen points and, when it asks, its open
// submenu as the next level. `shown` collects the screen boxes of the
// levels shown this frame.
void show_menu_viewport(ImGuiContext& ctx, std::string_view id_source, float x, float y,
                        std::optional<Box> anchor, std::span<const MenuEntry> entries, const MenuSlots& slots,
                        MenuOutcome& outcome, unsigned depth, const MenuAdapter& adapter,
                        std::vector<Box>& shown);

// The native window title of a level.
std::string menu_window_title(unsigned depth);

} // namespace tov::chrome
