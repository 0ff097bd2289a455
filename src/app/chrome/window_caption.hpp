#pragma once
// The program's own title bar on a native window: its geometry becomes the
// window's hit areas (host/caption_frame.hpp does the rest of the native
// side) and its clicked button the window's close, maximize or minimize.
//
// Threads: the UI thread.

#include <span>
#include <string_view>

#include "app/chrome/title_bar.hpp"
#include "app/host/caption_areas.hpp"

namespace tov::viewport {

class NativeWindow;

// The bar's geometry in points (bar at `origin_x`, `origin_y`) in pixels
// relative to the bar's top-left corner: each edge (edge - origin) × scale,
// rounded half away from zero and saturated to 32 bits (NaN gives 0); the
// bar's height round(32 × scale).
CaptionAreas caption_areas(const chrome::TitleBarLayout& layout, float origin_x, float origin_y, float scale);

// Registers the bar's areas for the window's next presses; with `own_menu`
// the window's menu is the program's (CaptionAreas::own_menu).
void set_caption_hit_areas(NativeWindow& window, const chrome::TitleBarLayout& layout, float origin_x,
                           float origin_y, bool own_menu = false);

// Inside the window's frame: with a theme that paints its own title bar,
// the bar across the top of the window (mirrored in a right-to-left
// language), its areas registered and its buttons carried out; otherwise
// the window goes back to the window manager's frame. Gives the top of the
// window's content: 32 under the bar, else 0.
inline constexpr float k_title_bar_height = 32;
float window_title_bar(NativeWindow& window, std::string_view title,
                       std::span<const chrome::CaptionButtonSpec> buttons);

} // namespace tov::viewport
