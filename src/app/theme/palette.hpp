#pragma once
// Colour arithmetic for themes: mixing and lightness shifts in OKLab (32-bit
// floats), WCAG 2 luminance and contrast, the colour text of theme documents,
// and the derivation of a whole palette from nine seed colours.

#include <optional>
#include <string>
#include <string_view>

#include "app/theme/record.hpp"

namespace tov::palette {

using theme::Color;

struct Oklab {
  float l = 0;
  float a = 0;
  float b = 0;
};

// Reads only red, green and blue as sRGB; the results are opaque.
Oklab srgb_to_oklab(Color c);
Color oklab_to_srgb(Oklab lab);
std::uint8_t encode_srgb(float linear);

// A + (B - A) * t in OKLab; t is not clamped (it may extrapolate).
Color mix(Color a, Color b, float t);
// OKLab lightness + amount, clamped to 0..1.
Color shift_lightness(Color c, float amount);

float relative_luminance(Color c);
// WCAG 2: (lighter + 0.05) / (darker + 0.05); a NaN first luminance counts as the second.
float contrast_ratio(float l1, float l2);
float contrast(Color a, Color b);

// `fg` itself when it reads at `minimum` against `bg`; otherwise its lightness
// moved away from the background in steps of 0.01, white or black at last.
Color ensure_contrast(Color fg, Color bg, float minimum);

// Each channel c * alpha / 255 rounded exactly; the alpha becomes `alpha`.
Color premultiply(Color c, std::uint8_t alpha);
// The inverse for writing documents: the channels as they were before premultiplying.
Color unpremultiply(Color c);

// Black or white, whichever reads better on `c` (black on a tie).
Color on_color(Color c);

// "#rrggbb" or "#rrggbbaa" (alpha unmultiplied; surrounding blanks and any
// leading '#' skipped), stored premultiplied.
std::optional<Color> parse_hex_color(std::string_view text);
// "#rrggbb", or "#rrggbbaa" when translucent: lower-case hex of the unmultiplied channels.
std::string color_hex(Color c);

theme::Palette derive_from_seeds(const theme::ThemeSeeds& seeds);
void apply_high_contrast(theme::Palette& p);

} // namespace tov::palette
