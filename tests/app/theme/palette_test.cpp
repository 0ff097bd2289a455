// Colour arithmetic in OKLab, WCAG contrast, and palettes derived from seeds.

#include "app/theme/palette.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace tov::palette {
namespace {

using theme::k_black;
using theme::k_white;
using theme::Palette;
using theme::rgba;
using theme::Role;

// Tests the colour functions from the bottom up: premultiplying, mixing, contrast and hex text
// first, then whole palettes from derive_from_seeds(), and last apply_high_contrast() on a derived
// palette. Colours are stored premultiplied, so rgba(0x80400080) is FF8000 at alpha 128. Where a
// colour is adjusted until it reads, the tests mostly check the contrast it reaches instead of
// exact bytes.
TEST(ColourArithmetic, PremultiplyRoundsExactly) {
  EXPECT_EQ(premultiply(rgba(0xFF8000FF), 128), rgba(0x80400080));
  EXPECT_EQ(premultiply(rgba(0xFF8000FF), 0), rgba(0x00000000));
  EXPECT_EQ(premultiply(rgba(0x123456FF), 255), rgba(0x123456FF));
}

TEST(ColourArithmetic, MixEndsAndExtrapolation) {
  const Color a = rgba(0x3366CCFF);
  const Color b = rgba(0xF0E0D0FF);
  // Allows one step per channel for rounding. Alpha is left out and checked separately below.
  auto near = [](Color x, Color y) {
    return std::abs(x.r - y.r) <= 1 && std::abs(x.g - y.g) <= 1 && std::abs(x.b - y.b) <= 1;
  };
  EXPECT_TRUE(near(mix(a, b, 0), a));
  EXPECT_TRUE(near(mix(a, b, 1), b));
  EXPECT_EQ(mix(premultiply(a, 10), b, 0).a, 255); // always opaque
  // -0.02 moves slightly away from B: darker than A, since B is lighter.
  EXPECT_LT(srgb_to_oklab(mix(a, b, -0.02F)).l, srgb_to_oklab(a).l);
}

TEST(ColourArithmetic, ShiftLightnessStaysInRange) {
  // A shift of 5 is far beyond the lightness range of 0 to 1, so the result has to clamp to white,
  // or to black for -5.
  EXPECT_EQ(shift_lightness(rgba(0x808080FF), 5), k_white);
  EXPECT_EQ(shift_lightness(rgba(0x808080FF), -5), k_black);
}

TEST(ColourArithmetic, EnsureContrast) {
  // Already reads: returned unchanged, translucency included.
  const Color translucent = premultiply(k_black, 200);
  EXPECT_EQ(ensure_contrast(translucent, k_white, 3), translucent);
  // Cannot read at 21:1 on mid grey: white after 100 steps (dark background).
  EXPECT_EQ(ensure_contrast(rgba(0x777777FF), rgba(0x767676FF), 21), k_white);
  // Otherwise the result reads and is opaque.
  const Color fixed = ensure_contrast(rgba(0xAAAAAAFF), k_white, 4.5F);
  // AAAAAA starts at about 2.3:1 on white, so this passes only if the colour was really moved.
  EXPECT_GE(contrast(fixed, k_white), 4.5F);
  EXPECT_EQ(fixed.a, 255);
}

TEST(ColourArithmetic, ContrastRatioIsWcag) {
  EXPECT_FLOAT_EQ(contrast(k_black, k_white), 21.0F);
  // A NaN luminance gives 1:1, the lowest ratio, so it fails any higher threshold instead of
  // slipping through a comparison.
  EXPECT_FLOAT_EQ(contrast_ratio(std::nanf(""), 0.5F), 1.0F);
}

TEST(ColourText, ParseAndWrite) {
  // Outer spaces and repeated hash signs are skipped; a space between the digits, as in the last
  // bad case, is refused.
  EXPECT_EQ(parse_hex_color(" ##FF8000 "), rgba(0xFF8000FF));
  // Text carries straight alpha and parsing premultiplies it: green 128 at alpha 128 becomes 64.
  // At alpha 0 the colour is lost, as the next line shows.
  EXPECT_EQ(parse_hex_color("#FF800080"), rgba(0x80400080));
  EXPECT_EQ(parse_hex_color("#12345600"), rgba(0x00000000));
  for (const char* bad : {"F80", "#FF80001234", "#GG0000", "", "#", "#FF 800"})
    EXPECT_EQ(parse_hex_color(bad), std::nullopt) << bad;
  EXPECT_EQ(color_hex(rgba(0x0078D4FF)), "#0078d4");
  EXPECT_EQ(color_hex(rgba(0x80400080)), "#ff800080");
  // Writing divides the alpha back out: 64 * 255 / 128 is 127.5, written as 80. Opaque colours
  // omit the alpha pair.
  EXPECT_EQ(color_hex(rgba(0x40404080)), "#80808080");
  EXPECT_EQ(color_hex(rgba(0x00000000)), "#00000000");
  // The round trip survives rounding at low alpha: 13 at alpha 64 is written as 52, and 52 * 64 /
  // 255 rounds back to 13.
  EXPECT_EQ(parse_hex_color(color_hex(rgba(0x0D264040))), rgba(0x0D264040));
}

// One parameter set. The name becomes the test's suffix, so it must be unique and use only
// letters, digits and underscores; dark is the expected result, not an input.
struct SeedCase {
  const char* name;
  theme::ThemeSeeds seeds;
  bool dark;
};

// Header repeats the surface, and the status colours are the same for light and dark cases, so a
// dark background has to get them adjusted. No selection seed is given.
theme::ThemeSeeds seeds(std::uint32_t bg, std::uint32_t surface, std::uint32_t text, std::uint32_t accent) {
  return {.selection_present = false,
          .background = rgba(bg),
          .surface = rgba(surface),
          .header = rgba(surface),
          .text = rgba(text),
          .accent = rgba(accent),
          .error = rgba(0xC42B1CFF),
          .warning = rgba(0x9D5D00FF),
          .success = rgba(0x0F7B0FFF)};
}

class Derivation : public testing::TestWithParam<SeedCase> {};

// Whatever the seeds, the derived texts read on what they sit on.
TEST_P(Derivation, DerivedRolesRead) {
  const SeedCase& c = GetParam();
  const Palette p = derive_from_seeds(c.seeds);
  EXPECT_EQ(p.dark, c.dark);
  EXPECT_EQ(p.tree_chevrons, c.dark);
  EXPECT_FALSE(p.focus_line_straight);
  // Background and surface seeds pass through unchanged; the contrast is gained by moving the
  // colours drawn on them.
  EXPECT_EQ(p[Role::window], c.seeds.background);
  EXPECT_EQ(p[Role::field], c.seeds.surface);
  EXPECT_GE(contrast(p[Role::accent], p[Role::window]), 3.0F);
  EXPECT_GE(contrast(p[Role::link], p[Role::window]), 4.5F);
  EXPECT_GE(contrast(p[Role::text_muted], p[Role::window]), 4.5F);
  EXPECT_GE(contrast(p[Role::text_disabled], p[Role::window]), 2.5F);
  // On dark_teal the error seed starts at about 3.2:1, so it must be lightened to pass.
  EXPECT_GE(contrast(p[Role::error], p[Role::window]), 4.5F);
  EXPECT_GE(contrast(p[Role::field_bottom], p[Role::field]), 3.0F);
  // Without a selection seed the selection is the adjusted accent, not the raw seed.
  EXPECT_EQ(p[Role::selection], p[Role::accent]);
  // Black or white text on the selection always reaches 4.5:1.
  EXPECT_GE(contrast(p[Role::selection_text], p[Role::selection]), 4.5F);
  EXPECT_EQ(p[Role::flag_edge], rgba(0x00000028));
  EXPECT_EQ(p[Role::list_marquee], premultiply(p[Role::accent], 64));
  // The dark factor is negative: it extrapolates away from the text, while a light button moves 3%
  // towards it.
  EXPECT_EQ(p[Role::button_pressed], mix(p[Role::button], p[Role::text], c.dark ? -0.02F : 0.03F));
  EXPECT_EQ(p[theme::Ramp::segments_done][0], shift_lightness(p[Role::accent], 0.12F));
}

// light_pale_accent and dark_low_text have accents almost as bright as their backgrounds, under
// 1.2:1, so they pass only through adjustment.
INSTANTIATE_TEST_SUITE_P(
    Seeds, Derivation,
    testing::Values(SeedCase{"light_blue", seeds(0xF0F0F0FF, 0xFFFFFFFF, 0x000000FF, 0x0078D4FF), false},
                    SeedCase{"light_pale_accent", seeds(0xFAFAFAFF, 0xFFFFFFFF, 0x2E3436FF, 0xFFFF80FF),
                             false},
                    SeedCase{"dark_teal", seeds(0x0F1613FF, 0x151F26FF, 0xE7EFEAFF, 0x0E7A68FF), true},
                    SeedCase{"dark_low_text", seeds(0x202020FF, 0x2B2B2BFF, 0x555555FF, 0x1B1B80FF), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DerivationEdge, LuminanceExactlyPointEighteenIsLight) {
  // Find a grey whose luminance is the first at or above 0.18.
  Color grey{};
  // Stops at 118, with a luminance of about 0.181. Grey 117 gives about 0.178, so the two checks
  // below sit on either side of the limit.
  for (int v = 0; v < 256; ++v) {
    grey = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255};
    if (relative_luminance(grey) >= 0.18F)
      break;
  }
  auto s = seeds(0, 0xFFFFFFFF, 0x000000FF, 0x0078D4FF);
  s.background = grey;
  EXPECT_FALSE(derive_from_seeds(s).dark);
  s.background = {std::uint8_t(grey.r - 1), std::uint8_t(grey.g - 1), std::uint8_t(grey.b - 1), 255};
  EXPECT_TRUE(derive_from_seeds(s).dark);
}

// A selection seed is taken as it is, without the accent's adjustment, and its text colour is
// chosen to suit it: black on this pale blue.
TEST(DerivationEdge, SelectionSeedIsKept) {
  auto s = seeds(0xF0F0F0FF, 0xFFFFFFFF, 0x000000FF, 0x0078D4FF);
  s.selection_present = true;
  s.selection = rgba(0xCCE8FFFF);
  const Palette p = derive_from_seeds(s);
  EXPECT_EQ(p[Role::selection], rgba(0xCCE8FFFF));
  EXPECT_EQ(p[Role::selection_text], k_black);
}

TEST(HighContrast, EdgesTakeTheTextAndGreyedTextReads) {
  Palette p = derive_from_seeds(seeds(0xF0F0F0FF, 0xFFFFFFFF, 0x000000FF, 0x0078D4FF));
  // apply_high_contrast() changes the palette in place, so the copy keeps the old colours for the
  // checks below.
  const Palette before = p;
  apply_high_contrast(p);
  for (Role r : {Role::field_border, Role::button_border, Role::menu_sep, Role::basis_window_border})
    EXPECT_EQ(p[r], p[Role::text]);
  EXPECT_EQ(p[Role::focus_ring], p[Role::accent]);
  EXPECT_GE(contrast(p[Role::text_muted], p[Role::window]), 7.0F);
  EXPECT_GE(contrast(p[Role::text_disabled], p[Role::window]), 4.5F);
  EXPECT_EQ(p[Role::icon_disabled], p[Role::text_disabled]);
  // Mixed from the button colour as it was before the call, a fifth of the way to the accent.
  EXPECT_EQ(p[Role::button_hot], mix(before[Role::button], p[Role::accent], 0.2F));
  // Roles outside the rule stay.
  EXPECT_EQ(p[Role::selection], before[Role::selection]);
  EXPECT_EQ(p.ramps, before.ramps);
}

} // namespace
} // namespace tov::palette
