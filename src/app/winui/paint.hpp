#pragma once
// The layer under every widget: positions in points from the native
// window's top-left corner, right-to-left mirroring of a whole dialog body
// without the dialog computing two layouts, and pixel-exact painting (one-
// point lines as snapped filled rectangles, never anti-aliased strokes), in
// the colours of the theme in effect.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <optional>
#include <utility>

#include <imgui.h>

#include "app/theme/record.hpp"

namespace tov::winui {

// (left, top, right, bottom); the right and bottom edges are exclusive.
struct Rect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  Rect grown(float by) const { return {left - by, top - by, right + by, bottom + by}; }
  bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The theme in effect (theme::current) and its palette in effect (dark or
// light by the dark-mode flag), read at every use so a change shows with the
// next frame.
const theme::Theme& look_theme();
const theme::Palette& theme_palette();
theme::Color colour(theme::Role role);
float size(theme::Size size);
std::uint8_t control(theme::Control control);
ImU32 to_imgui(theme::Color colour);

// Closes its mirror region when it goes.
class [[nodiscard]] MirrorScope {
public:
  MirrorScope() = default;
  MirrorScope(const MirrorScope&) = delete;
  MirrorScope& operator=(const MirrorScope&) = delete;
  ~MirrorScope();
};

// A region mirrored round (left + right) when `rtl`; a left-to-right region
// inside a mirrored one is not mirrored.
MirrorScope push_mirror(bool rtl, float left, float right);
// left + right of the innermost mirrored region; none when not mirrored.
std::optional<float> mirror_axis();
// Where a rectangle given left to right lies on the screen: mirrored round
// the innermost mirrored region's axis, as given outside one.
Rect on_screen(Rect r);
// The pointer is over r, a rectangle already on the screen (on_screen).
bool hovered(Rect r);
// The pointer rests on r in this window, whatever holds the pointer or the
// keyboard: the toolkit's own hover test is false for a disabled item and
// while another control is active (a text box being typed in), where a
// disabled control still says why it is disabled.
bool pointer_rests_on(Rect r);

void fill_rect(ImDrawList& painter, Rect rect, theme::Color colour);
void pixel(ImDrawList& painter, float x, float y, theme::Color colour);
void pixel_line(ImDrawList& painter, float x1, float y1, float x2, float y2, theme::Color colour);
void etched_line(ImDrawList& painter, float x, float y, float length);
std::pair<float, float> column_text_x(float left, float right);

// Focus cues show from the first navigation key in a window until the next
// pointer press there. `track_keyboard_use` has a context judge it at the
// start of every frame (a context not set up is from its first question).
void track_keyboard_use(ImGuiContext& context);
bool keyboard_in_use();
void focus_ring(ImDrawList& painter, Rect rect, float radius);
// The same in `ink`: on a face filled with the focus colour.
void focus_ring(ImDrawList& painter, Rect rect, float radius, theme::Color ink);

// The edge of a group box (screen rect) in the theme's group look, with an
// opening for its title between the logical x of `title_gap` (a pair of
// cell columns, mirrored with the dialog).
void group_frame(ImDrawList& painter, Rect rect, std::optional<std::pair<float, float>> title_gap);

} // namespace tov::winui
