/*
 * Turns the desktop's colour settings into a theme in two steps. read_system_accent fills a
 * SystemAccent from the desktop and then lets the overrides replace parts of it. native_theme
 * builds on that record alone, starting from system contrast colours, the built-in contrast theme
 * or the classic theme, in that order of precedence. In the classic case native_accent_roles
 * repaints the accent roles of both palettes. Nothing here is kept between calls.
 */
#include "app/theme/native.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/theme/builtin.hpp"
#include "app/theme/palette.hpp"
#include "platform/appearance.hpp"

namespace tov::theme {
namespace {

// Rounds halves away from zero, so 127.5 becomes 128, and clamps before the cast because
// converting an out-of-range double to a byte is undefined.
std::uint8_t channel(double v) {
  return std::uint8_t(std::clamp(std::round(v), 0.0, 255.0));
}

template <class F> Color per_channel(Color c, F f) {
  return {channel(f(c.r)), channel(f(c.g)), channel(f(c.b)), 255};
}

// Mixes the stored bytes directly, unlike palette::mix, which works in OKLab. The subtraction is
// done in int, so a falling channel works: 200 towards 100 at 0.25 gives 175.
Color lerp(Color p, Color q, double t) {
  return {channel(p.r + (q.r - p.r) * t), channel(p.g + (q.g - p.g) * t), channel(p.b + (q.b - p.b) * t),
          255};
}

Color text_on(Color c) {
  const float l = palette::relative_luminance(c);
  return palette::contrast_ratio(l, 1.0F) > palette::contrast_ratio(l, 0.0F) ? k_white : k_black;
}

// Writes the flag and all seven colours together, so a second call replaces the first completely.
// Near white the steps collapse: with a lightness of 0.9, light2 and light3 both stop at 1.
void set_shades(SystemAccent& r, Color accent) {
  r.accent_present = true;
  r.accent = accent;
  r.light1 = palette::shift_lightness(accent, 0.08F);
  r.light2 = palette::shift_lightness(accent, 0.16F);
  r.light3 = palette::shift_lightness(accent, 0.24F);
  r.dark1 = palette::shift_lightness(accent, -0.08F);
  r.dark2 = palette::shift_lightness(accent, -0.16F);
  r.dark3 = palette::shift_lightness(accent, -0.24F);
}

// The desktop gives no system colours for its high-contrast look; the
// high-contrast theme's seeds of the preferred mode stand in for them.
void set_contrast_colours(SystemAccent& r, bool dark) {
  r.high_contrast = true;
  r.window = dark ? k_black : k_white;
  r.window_text = dark ? k_white : k_black;
  r.highlight = r.hot_light = dark ? rgba(0x1AEBFFFF) : rgba(0x00009FFF);
  r.highlight_text = dark ? k_black : k_white;
  r.grey_text = rgba(0x808080FF);
}

} // namespace

bool SystemAccent::same_as(const SystemAccent& o) const {
  // Once the flags are known to match, testing this side's flag is enough to know that the group
  // is valid on both sides.
  if (forced_contrast != o.forced_contrast || accent_present != o.accent_present ||
      high_contrast != o.high_contrast)
    return false;
  if (accent_present && (accent != o.accent || light1 != o.light1 || light2 != o.light2 ||
                         light3 != o.light3 || dark1 != o.dark1 || dark2 != o.dark2 || dark3 != o.dark3))
    return false;
  if (high_contrast &&
      (window != o.window || window_text != o.window_text || highlight != o.highlight ||
       highlight_text != o.highlight_text || hot_light != o.hot_light || grey_text != o.grey_text))
    return false;
  return true;
}

NativeOverrides NativeOverrides::from_environment() {
  // A variable that is set but empty yields an empty string, not nullopt. The value is copied
  // because later changes to the environment may overwrite getenv's buffer.
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  return {env("TOV_NATIVE_ACCENT"), env("TOV_NATIVE_CONTRAST")};
}

SystemAccent read_system_accent(platform::Appearance& desktop, const NativeOverrides& overrides) {
  SystemAccent r;
  // The desktop's channels are scaled from 0..1, so 0.5 becomes 127.5 and then 128; values outside
  // that range end at 0 or 255.
  if (auto accent = desktop.accent_color())
    set_shades(r, {channel(accent->r * 255), channel(accent->g * 255), channel(accent->b * 255), 255});
  if (desktop.high_contrast().value_or(false))
    set_contrast_colours(r, desktop.color_scheme() == platform::ColorScheme::prefer_dark);
  // Comes after the desktop's accent so that it wins. Text that does not parse leaves the
  // desktop's accent, or its absence, as it was.
  if (overrides.accent)
    if (auto c = palette::parse_hex_color(*overrides.accent))
      set_shades(r, *c);
  // Holds for exactly "1"; an unset variable compares unequal. It leaves high_contrast alone, so
  // native_theme can tell a forced look from one with system colours.
  r.forced_contrast = overrides.contrast == "1";
  return r;
}

void native_accent_roles(Palette& p, Color a, bool dark) {
  const Color w = p[Role::window];
  // All the shades below start from this adjusted accent, which reaches 3 to 1 against the window,
  // not from the accent passed in.
  const Color c = palette::ensure_contrast(a, w, 3);
  // Dark palettes darken on hover and light ones move towards white: a channel of 100 becomes 90
  // in dark and 116 in light.
  const Color hot = dark ? per_channel(c, [](double x) { return x * 0.9; })
                         : per_channel(c, [](double x) { return x + (255 - x) * 0.1; });
  const Color pressed = per_channel(c, [dark](double x) { return x * (dark ? 0.82 : 0.9); });
  const Color check_pressed = dark ? per_channel(c, [](double x) { return x * 0.8; })
                                   : per_channel(c, [](double x) { return x + (255 - x) * 0.2; });
  const Color bottom = per_channel(c, [dark](double x) { return x * (dark ? 0.88 : 0.75); });
  const Color t = text_on(c);
  Color s = c;
  if (dark) {
    // White text needs a deeper ground than the bright accent of a dark palette, so the selection
    // goes 45% of the way to black.
    s = palette::mix(c, k_black, 0.45F);
    if (palette::contrast(s, k_white) < 4.5F && palette::contrast(s, k_black) < 4.5F)
      s = c;
  }
  const Color s_text = palette::contrast(s, k_black) >= palette::contrast(s, k_white) ? k_black : k_white;
  // Highlights in a light palette are tinted from pure white even if the window has another
  // colour.
  const Color b = dark ? w : k_white;

  for (Role r : {Role::accent, Role::progress_bar, Role::check_on, Role::button_accent,
                 Role::button_default_border, Role::list_marquee_border})
    p[r] = c;
  p[Role::check_on_hot] = p[Role::button_accent_hot] = hot;
  p[Role::check_on_pressed] = check_pressed;
  p[Role::button_accent_pressed] = pressed;
  p[Role::button_accent_bottom] = p[Role::button_default_bottom] = bottom;
  p[Role::check_mark] = p[Role::button_accent_text] = t;
  p[Role::button_accent_text_pressed] = palette::mix(t, pressed, 0.1F);
  p[Role::selection] = s;
  p[Role::selection_text] = s_text;
  // Channels are premultiplied by the alpha of 64, the form in which parse_hex_color stores
  // translucent colours: 200 becomes 50.
  p[Role::list_marquee] = {channel(c.r * 64 / 255.0), channel(c.g * 64 / 255.0), channel(c.b * 64 / 255.0),
                           64};
  p[Role::highlight_hot] = lerp(b, c, dark ? 0.25 : 0.1);
  p[Role::highlight_pressed] = lerp(b, c, 0.2);
  p[Role::toolbar_hot] = lerp(w, c, dark ? 0.18 : 0.1);
  p[Role::toolbar_hot_faint] = lerp(w, c, 0.05);
  p[Role::toolbar_pressed] = lerp(w, c, dark ? 0.12 : 0.2);
  p[Role::toolbar_hot_edge] = lerp(w, c, dark ? 0.35 : 0.2);
  // In a dark palette this role keeps the value it had before the call.
  if (!dark)
    p[Role::toolbar_hot_border] = lerp(w, c, 0.2);
  // Links are text, so the accent that passed at 3 to 1 is raised further, to 4.5.
  p[Role::link] = palette::ensure_contrast(c, w, 4.5F);
}

Theme native_theme(const SystemAccent& r) {
  const Theme& high_contrast = *builtin_themes()[1];
  Theme t;
  // Tested first, so real system colours win over a forced contrast when both flags are set.
  if (r.high_contrast) {
    t = high_contrast;
    ThemeSeeds seeds{.selection_present = true,
                     .selection = r.highlight,
                     .background = r.window,
                     .surface = r.window,
                     .header = r.window,
                     .text = r.window_text,
                     .accent = r.hot_light,
                     .error = r.window_text,
                     .warning = r.window_text,
                     .success = r.window_text};
    // apply_high_contrast reads the text, window and accent roles that the derivation fills, so it
    // has to come second.
    t.light = palette::derive_from_seeds(seeds);
    palette::apply_high_contrast(t.light);
    t.dark = t.light;
  } else if (r.forced_contrast) {
    t = high_contrast;
  } else {
    t = classic_theme();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    // GCC 12 loses the palette behind the pointer and sees a write past a
    // one-byte member (its -Wstringop-overflow false positives, GCC bug 88443).
    for (Palette* p : {&t.light, &t.dark})
      (*p)[Role::text_muted] = palette::ensure_contrast((*p)[Role::text_muted], (*p)[Role::window], 4.5F);
#pragma GCC diagnostic pop
    if (r.accent_present) {
      native_accent_roles(t.light, r.accent, false);
      // The dark palette starts from light2, 0.16 lighter than the accent, so that it stands out
      // from a dark window.
      native_accent_roles(t.dark, r.light2, true);
    }
  }
  // Set last, since each branch copies a whole theme along with that theme's own id and name.
  t.id = "native";
  t.name = "Native";
  return t;
}

} // namespace tov::theme
