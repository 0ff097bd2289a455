#pragma once
// The toolkit's style written from a theme: the toolkit's own light or dark
// defaults with the few elements a theme decides (its text colour, the fill
// and edge of panels and windows (title bars on the window fill), the text editors' ground, the stripes, the
// selected text, the inactive widgets, the corner radii); everything else
// stays the toolkit's. Pure: it reads no global and needs no toolkit
// context, so the window layer applies it to each context it makes. Any
// thread.

#include <imgui.h>

#include "app/theme/record.hpp"

namespace tov::theme {

// The toolkit's colours are unmultiplied floats; the theme's are
// premultiplied bytes.
ImVec4 imgui_color(Color color);

// A theme size as a corner radius (whole pixels, 0 to 255) and as a
// tool-tip margin (whole pixels, 0 to 127), halves away from zero.
float corner_radius(float size);
float tooltip_margin(float size);

// The toolkit's dark style (from the theme's dark palette) or its light one
// (from the light palette); which one a window draws with follows the
// dark-mode flag, whatever the palette's own "dark" flag says.
ImGuiStyle imgui_style(const Theme& theme, bool dark);

} // namespace tov::theme
