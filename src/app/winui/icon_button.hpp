#pragma once
// A small button that shows an icon instead of a label (the scheduler's
// Move down, Move up and Remove from the queue): a push button's face in
// its four looks (normal, under the pointer, pressed, disabled), the icon
// 2 points in from its top-left corner and veiled in the window's colour
// while disabled. The translated label names it to assistive technology
// and is its hover text.
//
// Threads: the UI thread, inside a frame of a native window.

#include <string_view>

#include "app/winui/button.hpp"
#include "app/winui/icon.hpp"

namespace tov::winui {

// `rect` is logical (mirrored inside a right-to-left region); the toolkit
// id is ("icon-button", `name`).
Response icon_button(Rect rect, const ItemIcon& picture, std::string_view name,
                     std::string_view english_label, bool enabled);

} // namespace tov::winui
