/*
 * Does colour arithmetic on sRGB bytes by way of linear light and OKLab, and builds whole palettes
 * with it. mix and shift_lightness convert to OKLab, change the values and convert back, and
 * ensure_contrast repeats shift_lightness until a contrast ratio is met. derive_from_seeds
 * combines these to fill a palette, which apply_high_contrast can then sharpen in place.
 * Translucent colours are held premultiplied, so parse_hex_color and color_hex convert at the edge
 * where text is read or written. The functions share no state.
 */
#include "app/theme/palette.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/white_space.hpp"

namespace tov::palette {
namespace {

using theme::Ramp;
using theme::Role;

// The sRGB decoding curve: a straight line near black and a power above it. Byte 10 (0.0392) takes
// the line and byte 11 (0.0431) the power; 255 gives 1.
float linearise(std::uint8_t channel) {
  float v = float(channel) / 255.0F;
  return v <= 0.04045F ? v / 12.92F : std::pow((v + 0.055F) / 1.055F, 2.4F);
}

// The clamp precedes the cast because a float outside the byte's range has no defined conversion.
std::uint8_t round_byte(float v) {
  return std::uint8_t(std::clamp(std::round(v), 0.0F, 255.0F));
}

} // namespace

// Linear light goes through one matrix, a cube root and a second matrix. oklab_to_srgb undoes the
// same steps in reverse, so the constants of the two functions belong together and cannot be
// changed on one side alone.
Oklab srgb_to_oklab(Color c) {
  float r = linearise(c.r);
  float g = linearise(c.g);
  float b = linearise(c.b);
  float l = std::cbrt(0.4122214708F * r + 0.5363325363F * g + 0.0514459929F * b);
  float m = std::cbrt(0.2119034982F * r + 0.6806995451F * g + 0.1073969566F * b);
  float s = std::cbrt(0.0883024619F * r + 0.2817188376F * g + 0.6299787005F * b);
  return {0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s,
          1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
          0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

// The clamp cuts off channels that lie outside what sRGB can show, which OKLab arithmetic easily
// produces. Linear 0.5 encodes to 188, not 128.
std::uint8_t encode_srgb(float linear) {
  float v = std::clamp(linear, 0.0F, 1.0F);
  v = v <= 0.0031308F ? 12.92F * v : 1.055F * std::pow(v, 1.0F / 2.4F) - 0.055F;
  return round_byte(v * 255.0F);
}

// Cubing undoes the cube roots of srgb_to_oklab. Each channel is then clipped separately, so a
// colour outside sRGB can change slightly in hue as well as in strength.
Color oklab_to_srgb(Oklab lab) {
  float l = lab.l + 0.3963377774F * lab.a + 0.2158037573F * lab.b;
  float m = lab.l - 0.1055613458F * lab.a - 0.0638541728F * lab.b;
  float s = lab.l - 0.0894841775F * lab.a - 1.2914855480F * lab.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {encode_srgb(4.0767416621F * l - 3.3077115913F * m + 0.2309699292F * s),
          encode_srgb(-1.2684380046F * l + 2.6097574011F * m - 0.3413193965F * s),
          encode_srgb(-0.0041960863F * l - 0.7034186147F * m + 1.7076147010F * s), 255};
}

// Black and white at 0.5 give a lightness of 0.5, which is linear 0.125 and byte 99, darker than
// the 128 that averaging bytes would give. At 0 and 1 the ends come back opaque, whatever alpha
// they had.
Color mix(Color a, Color b, float t) {
  Oklab x = srgb_to_oklab(a);
  Oklab y = srgb_to_oklab(b);
  return oklab_to_srgb({x.l + (y.l - x.l) * t, x.a + (y.a - x.a) * t, x.b + (y.b - x.b) * t});
}

// The a and b parts stay as they are, so the tint is kept as far as sRGB can show it. The result
// is rounded to bytes, so many small shifts in a row can differ from one large shift.
Color shift_lightness(Color c, float amount) {
  Oklab lab = srgb_to_oklab(c);
  lab.l = std::clamp(lab.l + amount, 0.0F, 1.0F);
  return oklab_to_srgb(lab);
}

// The weights add up to 1, so black gives 0 and white gives 1, and their contrast is 1.05 / 0.05 =
// 21, the highest ratio possible.
float relative_luminance(Color c) {
  return 0.2126F * linearise(c.r) + 0.7152F * linearise(c.g) + 0.0722F * linearise(c.b);
}

float contrast_ratio(float l1, float l2) {
  // With both luminances equal the ratio is 1, the lowest there is, so a NaN fails the minimums
  // asked for in this program instead of spreading through the comparison.
  if (std::isnan(l1))
    l1 = l2;
  return (std::max(l1, l2) + 0.05F) / (std::min(l1, l2) + 0.05F);
}

float contrast(Color a, Color b) {
  return contrast_ratio(relative_luminance(a), relative_luminance(b));
}

Color ensure_contrast(Color fg, Color bg, float minimum) {
  if (contrast(fg, bg) >= minimum)
    return fg;
  // The background alone sets the direction. A foreground on the wrong side of it, such as dark
  // text on a dark window, first loses contrast as it passes the background's lightness and then
  // gains it.
  const bool dark_bg = srgb_to_oklab(bg).l < 0.6F;
  const float step = dark_bg ? 0.01F : -0.01F;
  // A hundred steps of 0.01 span the whole lightness range, so the loop is bounded even when the
  // minimum cannot be reached.
  for (int i = 0; i < 100; ++i) {
    fg = shift_lightness(fg, step);
    if (contrast(fg, bg) >= minimum)
      return fg;
  }
  // Also reached when the steps are too small to change the bytes: from black, a lightness of 0.01
  // is linear 0.000001, which rounds back to 0. The colour returned here is not checked against
  // the minimum.
  return dark_bg ? theme::k_white : theme::k_black;
}

// Expects straight channels and ignores the alpha that c already has, so a premultiplied colour
// must not be passed in again.
Color premultiply(Color c, std::uint8_t alpha) {
  auto scale = [alpha](std::uint8_t v) {
    // Adding 128 and folding in the high byte divides by 255 with rounding, in integers. For 200
    // at alpha 64: 12928 + 50 = 12978, and shifted by 8 that is 50.
    unsigned t = unsigned(v) * alpha + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
  };
  return {scale(c.r), scale(c.g), scale(c.b), alpha};
}

Color unpremultiply(Color c) {
  // An opaque colour needs no change, and alpha 0 would divide by zero.
  if (c.a == 255 || c.a == 0)
    return c;
  // Rounding loses detail at low alpha: 200 stored at alpha 64 is 50 and comes back as 199.
  auto scale = [&](std::uint8_t v) { return round_byte(float(v) * 255.0F / float(c.a)); };
  return {scale(c.r), scale(c.g), scale(c.b), c.a};
}

// The choice turns at a luminance of about 0.179. At 0.18 white reaches 4.57 and black 4.6, so
// black is taken.
Color on_color(Color c) {
  float l = relative_luminance(c);
  return contrast_ratio(l, 1.0F) > contrast_ratio(l, 0.0F) ? theme::k_white : theme::k_black;
}

std::optional<Color> parse_hex_color(std::string_view input) {
  std::string_view text = tov::text::trim(input);
  while (!text.empty() && text.front() == '#')
    text.remove_prefix(1);
  // Short forms such as "#fff" are refused. The even length is also what makes text[i + 1] valid
  // in the loop below.
  if (text.size() != 6 && text.size() != 8)
    return std::nullopt;
  // The fourth byte starts at 255, so six digits mean an opaque colour.
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = ascii::hex_value(text[i]);
    int lo = ascii::hex_value(text[i + 1]);
    // A negative value marks a character that is not a hex digit; one of them rejects the whole
    // text.
    if (hi < 0 || lo < 0)
      return std::nullopt;
    bytes[i / 2] = std::uint8_t(hi * 16 + lo);
  }
  Color c{bytes[0], bytes[1], bytes[2], 255};
  if (bytes[3] == 0)
    return Color{0, 0, 0, 0};
  // "#ff000080" is stored as 128, 0, 0 with alpha 128, and color_hex turns that back into the same
  // text.
  return bytes[3] == 255 ? c : premultiply(c, bytes[3]);
}

std::string color_hex(Color c) {
  Color u = unpremultiply(c);
  if (u.a == 255)
    return fmt::format("#{:02x}{:02x}{:02x}", u.r, u.g, u.b);
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", u.r, u.g, u.b, u.a);
}

// Builds the shared intermediate colours first and then hands them out to roles. Text and marks go
// through ensure_contrast against the ground they are drawn on, while faint lines and hover tints
// are plain mixes without a minimum. Seeds are taken as given, and a few roles use them
// unadjusted.
theme::Palette derive_from_seeds(const theme::ThemeSeeds& seeds) {
  const Color bg = seeds.background;
  const Color surface = seeds.surface;
  const Color header = seeds.header;
  const Color text = seeds.text;
  const Color white = theme::k_white;
  // The window seed decides the mode, whichever palette of a theme the result is meant for. The
  // limit lies close to the luminance at which white text stops reading better than black.
  const bool dark = relative_luminance(bg) < 0.18F;
  const Color acc = ensure_contrast(seeds.accent, bg, 3);
  // A given selection is used unadjusted; its text is fitted to it later through on_color.
  const Color sel = seeds.selection_present ? seeds.selection : acc;
  // Disabled text goes 55% of the way to the background but stops at 2.5 to 1; muted text goes 30%
  // and must reach 4.5.
  const Color dis = ensure_contrast(mix(text, bg, 0.55F), bg, 2.5F);
  const Color mut = ensure_contrast(mix(text, bg, 0.3F), bg, 4.5F);
  // Measured against the surface, not the window, because this colour outlines fields and check
  // boxes.
  const Color edge = ensure_contrast(mix(surface, text, 0.4F), surface, 3);
  const Color half = mix(bg, surface, 0.5F);
  const Color thumb = ensure_contrast(mix(half, text, 0.45F), half, 3);
  const Color btn = dark ? mix(bg, text, 0.06F) : mix(surface, bg, 0.15F);
  // Hover and pressed shades move further the same way, lighter in dark mode and darker in light
  // mode, with pressed at twice the hover shift.
  const Color hot = dark ? shift_lightness(acc, 0.03F) : shift_lightness(acc, -0.036F);
  const Color down = dark ? shift_lightness(acc, 0.06F) : shift_lightness(acc, -0.072F);
  const Color readonly = mix(bg, surface, 0.3F);
  const Color btn_disabled = mix(bg, btn, 0.5F);
  const Color error = ensure_contrast(seeds.error, bg, 4.5F);
  const Color warning = ensure_contrast(seeds.warning, bg, 4.5F);
  const Color success = ensure_contrast(seeds.success, bg, 4.5F);
  // Starts again from the seed and not from the success colour above, because that one was fitted
  // to the window and this one lies on the surface.
  const Color pieces = ensure_contrast(seeds.success, surface, 3);
  const Color transparent{0, 0, 0, 0};

  theme::Palette p;
  p.dark = p.tree_chevrons = dark;
  // Each ramp runs evenly over k. The done ramp starts 0.12 lighter than the accent and crosses it
  // between k = 6 (+0.012) and k = 7 (-0.006).
  for (std::size_t k = 0; k < theme::k_ramp_length; ++k) {
    const float f = float(k);
    p[Ramp::segments_missing][k] = mix(surface, text, 0.04F + 0.006F * f);
    p[Ramp::segments_done][k] = shift_lightness(acc, 0.12F - 0.018F * f);
    p[Ramp::segments_start][k] = shift_lightness(seeds.error, 0.08F - 0.012F * f);
  }
  // Takes the colour by value, so it is computed once and all the roles in the list get the same
  // bytes.
  auto set = [&p](std::initializer_list<Role> roles, Color c) {
    for (Role r : roles)
      p[r] = c;
  };
  set({Role::window, Role::plane, Role::toolbar_line_light, Role::toolbar_split_light, Role::basis_panel},
      bg);
  set({Role::text, Role::button_text, Role::menu_text, Role::menu_glyph, Role::tree_expander,
       Role::progress_status, Role::caption_text, Role::basis_text},
      text);
  set({Role::text_disabled, Role::chevron_disabled, Role::check_border_disabled, Role::check_on_disabled,
       Role::toolbar_text_disabled, Role::icon_disabled, Role::icon_disabled_end,
       Role::progress_label_disabled},
      dis);
  set({Role::text_muted, Role::chevron, Role::combo_chevron, Role::header_sort_arrow, Role::toolbar_arrow},
      mut);
  set({Role::link}, ensure_contrast(acc, bg, 4.5F));
  set({Role::error, Role::error_strong, Role::reach_far}, error);
  set({Role::warning, Role::reach_medium}, warning);
  set({Role::success, Role::reach_near}, success);
  set({Role::flag_edge}, theme::rgba(0x00000028));
  set({Role::accent, Role::button_default_border, Role::button_accent, Role::check_on, Role::progress_bar,
       Role::list_marquee_border},
      acc);
  set({Role::focus_ring}, mix(bg, text, 0.85F));
  set({Role::selection}, sel);
  set({Role::selection_text, Role::basis_selection_text}, on_color(sel));
  set({Role::selection_muted}, mix(on_color(sel), sel, 0.2F));
  set({Role::selection_inactive}, mix(surface, text, 0.14F));
  set({Role::selection_focus}, ensure_contrast(seeds.warning, sel, 3));
  set({Role::group_line, Role::tree_frame}, mix(bg, text, 0.16F));
  set({Role::etch_shadow}, mix(bg, text, 0.3F));
  set({Role::etch_light}, dark ? mix(bg, text, 0.08F) : mix(bg, white, 0.8F));
  set({Role::tab_page, Role::field_disabled, Role::scroll_track, Role::scroll_corner}, half);
  set({Role::tab}, mix(bg, text, 0.03F));
  set({Role::tab_hot}, mix(bg, surface, 0.8F));
  set({Role::subtle_hot}, mix(bg, text, 0.06F));
  set({Role::subtle_pressed}, mix(bg, text, 0.11F));
  set({Role::highlight_hot}, mix(surface, acc, 0.14F));
  set({Role::highlight_pressed}, mix(surface, acc, 0.26F));
  set({Role::field, Role::list, Role::menu, Role::menu_item, Role::tree, Role::basis_window,
       Role::basis_extreme},
      surface);
  // The side borders are faint on purpose of the mix alone; the bottom line uses edge, which is
  // held to 3 to 1 against the surface.
  const Color field_edge = mix(surface, text, dark ? 0.16F : 0.14F);
  set({Role::field_border, Role::meter_edge}, field_edge);
  set({Role::field_bottom, Role::check_border, Role::check_border_hot}, edge);
  set({Role::field_disabled_border}, mix(half, text, 0.08F));
  set({Role::field_readonly}, readonly);
  set({Role::field_readonly_border}, mix(readonly, text, 0.1F));
  set({Role::combo_arrow_hot}, mix(surface, text, 0.06F));
  set({Role::combo_arrow_pressed}, mix(surface, text, 0.11F));
  set({Role::button}, btn);
  set({Role::button_hot}, mix(btn, text, 0.05F));
  set({Role::button_pressed}, mix(btn, text, dark ? -0.02F : 0.03F));
  set({Role::button_border}, mix(btn, text, 0.16F));
  set({Role::button_bottom}, mix(btn, text, 0.24F));
  set({Role::button_text_pressed}, mix(text, btn, 0.3F));
  set({Role::button_default_bottom, Role::button_accent_pressed, Role::check_on_pressed}, down);
  set({Role::button_disabled}, btn_disabled);
  set({Role::button_disabled_border}, mix(btn_disabled, text, 0.08F));
  set({Role::button_accent_hot, Role::check_on_hot}, hot);
  set({Role::button_accent_bottom}, shift_lightness(acc, -0.08F));
  set({Role::button_accent_text, Role::check_mark}, on_color(acc));
  set({Role::button_accent_text_pressed}, mix(on_color(acc), down, 0.15F));
  set({Role::button_glow, Role::caption_button, Role::caption_inactive}, transparent);
  set({Role::gloss, Role::chip_text, Role::caption_close_text}, white);
  set({Role::check, Role::basis_faint}, mix(surface, text, 0.03F));
  set({Role::check_hot}, mix(surface, text, 0.08F));
  set({Role::check_pressed}, mix(surface, text, 0.13F));
  set({Role::check_border_pressed}, mix(edge, surface, 0.3F));
  set({Role::progress_track, Role::drop_target_edge}, mix(bg, text, 0.4F));
  set({Role::meter_track}, mix(bg, surface, 0.6F));
  set({Role::meter_fill, Role::pieces_have}, pieces);
  set({Role::list_frame, Role::basis_widget_border}, mix(surface, text, 0.24F));
  set({Role::grid, Role::basis_widget}, mix(surface, text, 0.06F));
  set({Role::list_grid, Role::menu_hot}, mix(surface, text, 0.07F));
  set({Role::header, Role::menubar, Role::menubar_bottom, Role::caption}, header);
  set({Role::header_line, Role::menubar_open}, mix(header, text, 0.1F));
  set({Role::header_sep}, mix(header, text, 0.14F));
  set({Role::table_line, Role::row_pressed, Role::menu_sep, Role::pieces_missing}, mix(surface, text, 0.12F));
  set({Role::header_sorted}, mix(header, text, 0.05F));
  set({Role::chip_web}, ensure_contrast(seeds.success, white, 3));
  set({Role::chip_torrent}, theme::rgba(0x7E4FD0FF));
  set({Role::list_drag_ghost}, premultiply(mix(surface, text, 0.4F), 160));
  set({Role::list_marquee}, premultiply(acc, 64));
  set({Role::scroll_thumb}, thumb);
  set({Role::scroll_thumb_hot}, mix(thumb, text, 0.2F));
  set({Role::scroll_thumb_pressed}, mix(thumb, text, 0.4F));
  set({Role::menubar_line}, mix(header, text, 0.08F));
  set({Role::menubar_hot}, mix(header, text, 0.07F));
  set({Role::menu_border, Role::basis_window_border}, mix(surface, text, 0.14F));
  set({Role::menu_text_disabled}, ensure_contrast(mix(text, surface, 0.55F), surface, 2.5F));
  set({Role::toolbar_line}, mix(bg, text, 0.12F));
  set({Role::toolbar_hot}, mix(bg, acc, 0.12F));
  set({Role::toolbar_hot_faint}, mix(bg, acc, 0.05F));
  set({Role::toolbar_pressed}, mix(bg, acc, 0.22F));
  set({Role::toolbar_hot_edge, Role::toolbar_hot_border}, mix(bg, acc, 0.3F));
  set({Role::toolbar_split_shadow}, mix(bg, text, 0.2F));
  set({Role::tree_lines}, mix(surface, text, 0.35F));
  set({Role::segments_border}, mix(surface, text, 0.4F));
  set({Role::segments_corner}, mix(surface, text, 0.25F));
  set({Role::pieces_partial}, mix(seeds.success, surface, 0.55F));
  set({Role::caption_text_inactive}, mix(text, header, 0.45F));
  set({Role::caption_hot}, premultiply(text, 16));
  set({Role::caption_pressed}, premultiply(text, 10));
  set({Role::caption_close}, theme::rgba(0xC42B1CFF));
  return p;
}

// Works from roles already in the palette, so it fits a derived palette as well as a hand-made
// one, but those roles must be filled first. The text, window, menu, menubar, button and accent
// roles it builds on are not changed here, so a second run gives the same palette.
void apply_high_contrast(theme::Palette& p) {
  for (Role r : {Role::field_border,
                 Role::field_bottom,
                 Role::field_disabled_border,
                 Role::field_readonly_border,
                 Role::button_border,
                 Role::list_frame,
                 Role::group_line,
                 Role::menu_border,
                 Role::menu_sep,
                 Role::check_border,
                 Role::check_border_hot,
                 Role::check_border_pressed,
                 Role::header_sep,
                 Role::header_line,
                 Role::tree_frame,
                 Role::meter_edge,
                 Role::segments_border,
                 Role::toolbar_line,
                 Role::menubar_line,
                 Role::basis_window_border})
    p[r] = p[Role::text];
  // Lines inside tables and trees stay weaker than the frames, which take the full text colour
  // above.
  const Color lines = mix(p[Role::window], p[Role::text], 0.45F);
  for (Role r : {Role::grid, Role::list_grid, Role::table_line, Role::tree_lines})
    p[r] = lines;
  for (Role r : {Role::focus_ring, Role::button_bottom, Role::button_default_border})
    p[r] = p[Role::accent];
  // Raised from the 4.5 that derive_from_seeds asks for to 7.
  p[Role::text_muted] = ensure_contrast(p[Role::text_muted], p[Role::window], 7);
  for (Role r : {Role::chevron, Role::combo_chevron, Role::header_sort_arrow, Role::scroll_thumb})
    p[r] = p[Role::text];
  p[Role::scroll_thumb_hot] = p[Role::scroll_thumb_pressed] = p[Role::accent];
  // Computed once against the window and then shared by the disabled icons, chevrons and check
  // borders below.
  const Color disabled = ensure_contrast(p[Role::text_disabled], p[Role::window], 4.5F);
  p[Role::text_disabled] = disabled;
  // Menu entries are drawn on the menu's own ground, so their contrast is measured there and not
  // against the window.
  p[Role::menu_text_disabled] = ensure_contrast(p[Role::menu_text_disabled], p[Role::menu], 4.5F);
  for (Role r : {Role::toolbar_text_disabled, Role::check_border_disabled, Role::chevron_disabled,
                 Role::icon_disabled, Role::icon_disabled_end})
    p[r] = disabled;
  // Each state tint is mixed from its own resting ground towards the accent, with pressed or open
  // further along than hover: 0.25 and 0.4 here.
  p[Role::subtle_hot] = mix(p[Role::window], p[Role::accent], 0.25F);
  p[Role::subtle_pressed] = mix(p[Role::window], p[Role::accent], 0.4F);
  p[Role::menu_hot] = mix(p[Role::menu], p[Role::accent], 0.3F);
  p[Role::menubar_hot] = mix(p[Role::menubar], p[Role::accent], 0.3F);
  p[Role::menubar_open] = mix(p[Role::menubar], p[Role::accent], 0.4F);
  p[Role::button_hot] = mix(p[Role::button], p[Role::accent], 0.2F);
  p[Role::button_pressed] = mix(p[Role::button], p[Role::accent], 0.35F);
}

} // namespace tov::palette
