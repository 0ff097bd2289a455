#pragma once
// Values the user may read and copy but not change: read-only fields (a
// framed one-line box with the text cut to fit, the whole text as a tooltip,
// keyboard focus and a focus line), copyable texts (a click target over a
// text the dialog painted itself), status texts (a region that only
// describes a changing text), and the one-item copy menu they share, opened
// by a right click or Shift+F10, with Ctrl+C (or Ctrl+Insert) on a focused
// widget. What is copied is always the whole text.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/winui/button.hpp"

namespace tov::winui {

// Keys of the boxes that are named by their place: ("options", left, top)
// and ("props", top), the edges truncated to whole points.
struct ReadonlyBoxKey {
  std::string_view text;
  std::int32_t a = 0;
  std::int32_t b = 0;
};
struct ReadonlyRowKey {
  std::string_view text;
  std::int32_t a = 0;
};
// An edge as a key number: truncated, saturating, 0 for what is no number.
std::int32_t key_edge(float edge);

// The one way the widget set puts text on the clipboard (with the off-screen
// test switch on, only a log line is written).
void copy_text(std::string_view text);

// Attaches the copy menu and the copy keys to a widget's response.
void copy_context_menu(const Response& response, std::string_view text);
// Where the widget's copy menu is open; none while it is closed.
std::optional<ImVec2> copy_menu_position(const Response& response);

Response readonly_field(Rect rect, std::string_view text, std::string_view key);
// `isolate_in_rtl`: keeps the text left to right inside a right-to-left
// dialog (addresses, paths, checksums), as the other two always do.
Response readonly_box_a(Rect rect, std::string_view text, bool isolate_in_rtl, ReadonlyBoxKey key);
// A one-line box's height, and the step between the lines of a wrapped one.
inline constexpr float k_readonly_box_height = 23;
inline constexpr float k_readonly_line_step = 13;
// The height a wrapped box of `width` takes for `text`: one line's, and a
// step more for each further line.
float readonly_wrapped_height(std::string_view text, float width);
// The box with its text wrapped to its width instead of cut, its lines from
// the top down; `rect` is as tall as `readonly_wrapped_height` says.
Response readonly_box_wrapped(Rect rect, std::string_view text, ReadonlyBoxKey key);
// `icon`, when given, paints a 16-point icon in the square it is handed (in
// screen points); the text then starts 18 points further in.
Response readonly_box_b(Rect rect, std::string_view text, ReadonlyRowKey key,
                        const std::function<void(Rect)>& icon = {});

// Nothing is painted: `rect` is where the dialog painted `text`; `tooltip`
// when that text was cut.
Response copyable_text(Rect rect, std::string_view key, std::string_view text, bool tooltip);
Response copyable_text_keyed(Rect rect, std::string_view key_a, std::string_view key_b, std::string_view text,
                             bool tooltip);
// A region describing a changing text to the accessibility tree; it takes
// hover only.
void status_text(Rect rect, std::string_view key, std::string_view text);

} // namespace tov::winui
