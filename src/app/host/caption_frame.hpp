#pragma once
// The native side of the program's own title bar, all in one place: a
// window without the window manager's frame takes the geometry its title bar
// returned as its hit areas; a drag on the caption or the edges is handed to
// the window manager (_NET_WM_MOVERESIZE), a double click on the caption
// maximizes or restores, a press on the icon asks for the window menu, and
// the caption buttons' clicks become the window's close, maximize and
// minimize.
//
// Threads: the UI thread.

#include <cstdint>
#include <optional>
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

// Registers the bar's areas for the window's next presses.
void set_caption_hit_areas(NativeWindow& window, const chrome::TitleBarLayout& layout, float origin_x,
                           float origin_y);
// A window back under the window manager's frame has none.
void forget_caption_hit_areas(NativeWindow& window);

// The window layer's input callbacks call these first: true when the press,
// release or motion belonged to the title bar or the edges, so that the
// window's widgets do not see it.
bool caption_button_event(NativeWindow& window, int button, bool press);
bool caption_motion(NativeWindow& window);

// The window is maximized; it has the keyboard focus (unknown counts as yes).
bool window_maximized(NativeWindow& window);
bool window_active(NativeWindow& window);

// Frames the window by the window manager or leaves it to our title bar.
void use_own_frame(NativeWindow& window, bool own);

// What a caption button asks of its window: Close asks it to close (the
// program decides), Maximize toggles, Minimize iconifies. Nothing for none.
void act_on_caption_button(NativeWindow& window, std::uint8_t clicked);

// Inside the window's frame: with a theme that paints its own title bar,
// the bar across the top of the window (mirrored in a right-to-left
// language), its areas registered and its buttons carried out; otherwise
// the window goes back to the window manager's frame. Gives the top of the
// window's content: 32 under the bar, else 0.
inline constexpr float k_title_bar_height = 32;
float window_title_bar(NativeWindow& window, std::string_view title,
                       std::span<const chrome::CaptionButtonSpec> buttons);

} // namespace tov::viewport
