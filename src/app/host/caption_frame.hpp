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

#include "app/host/caption_areas.hpp"

namespace tov::viewport {

class NativeWindow;

// The pixels per point of the window's title bar: the framebuffer's over the
// window's, times the window's zoom.
float caption_scale(NativeWindow& window);
// Registers the bar's areas (in pixels) for the window's next presses.
void set_caption_areas(NativeWindow& window, CaptionAreas areas);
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

} // namespace tov::viewport
