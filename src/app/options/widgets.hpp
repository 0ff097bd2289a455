#pragma once
// What the options pages and their sub-windows draw alike: the framed
// group with its caption, the page header, a text that ends where its
// English would, the multi-line text area and the OK / Cancel pair. Every
// position is an origin plus offsets, in points, mirrored inside a
// right-to-left region.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/host/fonts.hpp"
#include "app/winui/button.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/paint.hpp"

namespace tov::options {

// A frame round (x + dx, y + dy, width, height) with the translated caption
// in a gap of its top edge, cut to fit; a cut caption shows whole under the
// pointer.
void group_box(ImDrawList& painter, float x, float y, float dx, float dy, float width, float height,
               std::string_view caption);

// The built-in picture numbered `icon` in `square` (page points).
void page_icon(ImDrawList& painter, int icon, winui::Rect square);

// The page's icon, title and the etched line under them.
void page_header(ImDrawList& painter, float x, float y, int icon, std::string_view title, bool bold,
                 float title_x, float line_x, float line_right);

// A line of text at (x, y): `shown` as given, or the translated `english`.
void shown_caption(ImDrawList& painter, float x, float y, std::string_view shown,
                   theme::Role role = theme::Role::text);
void caption(ImDrawList& painter, float x, float y, std::string_view english,
             theme::Role role = theme::Role::text);

// The translated text painted so that it ends where the English text would.
void text_end_aligned(ImDrawList& painter, winui::Font font, float x, float y, std::string_view english);

// A check box bound to a member of the working copy, its English label
// translated.
winui::Response check(float x, float y, bool& value, std::string_view english, bool enabled = true);
// `check` whose label takes a second line below when it is too long for one
// (for a row with a free line under it).
winui::Response check_lines(float x, float y, bool& value, std::string_view english, bool enabled = true);

// A multi-line editable text bound to `text`, its lines wrapped at its
// width unless `wrap` keeps them whole.
void text_area(winui::Rect rect, std::string& text, std::string_view id, bool enabled,
               winui::LineWrap wrap = winui::LineWrap::words);

// The answer of a window with OK and Cancel: 0 nothing, 1 OK, 2 Cancel.
enum class OkCancel : std::uint8_t { none = 0, ok = 1, cancel = 2 };
// OK at (x + dx, y + dy), 73 x 21, Cancel 81 points to its right; OK is
// the default button (its window's Enter presses it while it is enabled,
// and Escape closes the window as Cancel: the window's spec says so).
OkCancel ok_cancel_buttons(float x, float y, float dx, float dy, bool ok_enabled);
// The same rule on one frame's input.
OkCancel ok_cancel_answer(bool ok_enabled, bool ok_clicked, bool cancel_clicked, bool enter, bool escape);

} // namespace tov::options
