#pragma once
// The multi-line text box: a field frame, the toolkit's multi-line editor
// in a scroll area of our own, and the classic scroll bar at its right
// edge. Lists of addresses, tracker lists and descriptions are typed here.
// Its scroll position (points) lives in the toolkit's per-id memory under
// ("multiline-scroll", key). Its lines wrap at the box's width, by words
// (a word longer than the line by characters), unless the caller keeps
// them whole (a list of one address a line): then a line wider than the
// box scrolls sideways with the caret. Enter (with Shift or Alt too, or the keypad's)
// adds a line break and goes no further; Ctrl+Enter is left to the dialog.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/winui/edit_menu.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

enum class LineWrap : std::uint8_t { words, none };

// `rect` in screen terms (callers mirror it themselves).
EditResponse multiline_text_box(Rect rect, std::string& text, std::string_view key, bool enabled,
                                LineWrap wrap = LineWrap::words);

// The box's scroll position in points.
float multiline_offset(std::string_view key);

} // namespace tov::winui
