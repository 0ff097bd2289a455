#pragma once
// A dialog's own title bar: the theme's caption look 32 points high across
// the given width, and, once the dialog's native window is ready for a
// drawn caption, the bar's geometry handed to that window as its caption
// and button areas (in pixels from the bar's top-left corner), replacing
// what the window had. Without a ready window the bar is drawn and its
// buttons work all the same; the window just does not drag by it yet.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <span>
#include <string_view>

#include "app/chrome/title_bar.hpp"

namespace tov::viewport {
class NativeWindow;
}

namespace tov::dialogs {

inline constexpr float k_title_bar_height = 32;

// The button clicked this frame (`chrome::k_no_button` for none). With
// `own_menu`, the window's menu is the program's (content.cpp draws it).
std::uint8_t draw_title_bar(float x, float y, float width, std::string_view title,
                            std::span<const chrome::CaptionButtonSpec> buttons, viewport::NativeWindow* ready,
                            bool own_menu = false);

} // namespace tov::dialogs
