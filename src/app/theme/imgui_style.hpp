#pragma once
// The toolkit's style filled from a theme: rounding and border sizes from the
// theme's sizes, every colour slot from a colour role of the palette in
// effect. Pure: it reads no global and needs no toolkit context, so the
// window layer applies it to each context it makes. Any thread.

#include <imgui.h>

#include "app/theme/record.hpp"

namespace tov::theme {

// The toolkit's colours are unmultiplied floats; the theme's are
// premultiplied bytes.
ImVec4 imgui_color(Color color);

// `palette` is the one drawn (palette_in_effect() for the window); its dark
// flag picks the toolkit's dark or light defaults under the slots we fill.
ImGuiStyle imgui_style(const Theme& theme, const Palette& palette);

} // namespace tov::theme
