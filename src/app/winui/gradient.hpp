#pragma once
// Faces filled with a vertical colour gradient (the glossy button, check and
// progress looks): the gradient rectangle with its own top and bottom corner
// radii, the four-stop gloss recipes, and the styled progress fill of the
// "blocks" and "gloss" progress looks.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

struct GradientStop {
  float position = 0; // 0 the top edge, 1 the bottom edge
  theme::Color colour;
};

enum class GlossStyle : std::uint8_t { luna = 0, aero = 1, aqua = 2 };

// The vertices of a gradient rectangle as trapezoid bands, four per band.
struct GradientBand {
  float y_a, y_b, inset_a, inset_b;
  theme::Color colour_a, colour_b;
};
std::vector<GradientBand> gradient_bands(Rect rect, float top_radius, float bottom_radius,
                                         std::span<const GradientStop> stops);

void gradient_rect(ImDrawList& painter, Rect rect, float top_radius, float bottom_radius,
                   std::span<const GradientStop> stops);

std::array<GradientStop, 4> gloss_stops(GlossStyle style, theme::Color face, theme::Color gloss);

// Paints the "blocks" and "gloss" progress looks from `start` to `end`
// (fractions of the inner width) and tells so; false, painting nothing, for
// the looks the caller paints itself.
bool styled_progress_fill(ImDrawList& painter, Rect rect, float start, float end, theme::Color bar, bool rtl);

} // namespace tov::winui
