#pragma once
// The frame every field is drawn in (text boxes, number fields, combo boxes,
// read-only fields): background, edge and bottom line; the mark of the
// field holding the keyboard focus; the edge of a field whose content is not
// valid. Drawn in that order: frame, content, focus mark, error edge.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

enum class FieldLook : std::uint8_t { normal = 0, disabled = 1, read_only = 2 };

struct FieldColours {
  theme::Color background;
  theme::Color edge;
  theme::Color bottom;
  friend bool operator==(const FieldColours&, const FieldColours&) = default;
};
FieldColours field_colours(FieldLook look);

// The premultiplied colour at half strength (each component rounded).
theme::Color half_strength(theme::Color colour);

void draw_field_frame(ImDrawList& painter, Rect rect, FieldLook look);
void draw_focus_line(ImDrawList& painter, Rect rect);
void draw_error_border(ImDrawList& painter, Rect rect);

} // namespace tov::winui
