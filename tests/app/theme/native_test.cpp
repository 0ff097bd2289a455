// The native theme following the desktop's accent and contrast, as a fake
// desktop answers them.

#include "app/theme/native.hpp"

#include <gtest/gtest.h>

#include "app/theme/builtin.hpp"
#include "app/theme/palette.hpp"
#include "theme_support.hpp"

namespace tov::theme {
namespace {

// Takes the native theme through its two steps: read_system_accent() combines a fake desktop's
// answers with the overrides into a SystemAccent, and native_theme() builds a theme from that
// reading. accent_of() supplies the desktop's side by splitting 0xRRGGBB into fractions from 0 to
// 1, so 0xD4 becomes 212 / 255 and has to come back as the same byte. The last test compares
// readings alone, without building a theme.
platform::AccentColor accent_of(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

TEST(NativeTheme, FollowsTheDesktopAccent) {
  FakeDesktop desktop;
  desktop.accent = accent_of(0x0078D4);
  const SystemAccent reading = read_system_accent(desktop, {});
  ASSERT_TRUE(reading.accent_present);
  EXPECT_EQ(reading.accent, rgba(0x0078D4FF));
  const Theme t = native_theme(reading);
  EXPECT_EQ(t.id, "native");
  EXPECT_EQ(t.name, "Native");
  EXPECT_EQ(t.light[Role::accent], rgba(0x0078D4FF));
  // Hot and pressed lie a tenth of the way from the accent to white and to black: green 120
  // becomes 134 here and 108 on the next line.
  EXPECT_EQ(t.light[Role::button_accent_hot], rgba(0x1A86D8FF));
  EXPECT_EQ(t.light[Role::button_accent_pressed], rgba(0x006CBFFF));
  // Black wins narrowly on this blue, at about 4.6:1 against 4.5:1 for white.
  EXPECT_EQ(t.light[Role::check_mark], k_black);
  EXPECT_EQ(t.light[Role::button_accent_text], k_black);
  // The accent premultiplied by alpha 64: 120 * 64 / 255 rounds to 30 and 212 * 64 / 255 to 53.
  EXPECT_EQ(t.light[Role::list_marquee], (Color{0, 30, 53, 64}));
  // The dark side takes the lighter shade and reads on the dark window.
  EXPECT_EQ(t.dark[Role::accent], palette::ensure_contrast(reading.light2, t.dark[Role::window], 3));
  EXPECT_GE(palette::contrast(t.dark[Role::link], t.dark[Role::window]), 4.5F);
  EXPECT_GE(palette::contrast(t.light[Role::text_muted], t.light[Role::window]), 4.5F);
  EXPECT_EQ(t.sizes, classic_theme().sizes);
}

TEST(NativeTheme, NoAccentKeepsTheClassicAccent) {
  FakeDesktop desktop;
  const Theme t = native_theme(read_system_accent(desktop, {}));
  EXPECT_EQ(t.light[Role::accent], classic_theme().light[Role::accent]);
  EXPECT_EQ(t.dark[Role::selection], classic_theme().dark[Role::selection]);
}

TEST(NativeTheme, Overrides) {
  FakeDesktop desktop;
  desktop.accent = accent_of(0x0078D4);
  // A very light accent is darkened to 3:1 on the window; accent buttons get black text.
  SystemAccent light = read_system_accent(desktop, {.accent = "#ffff80", .contrast = std::nullopt});
  EXPECT_EQ(light.accent, rgba(0xFFFF80FF));
  const Theme t = native_theme(light);
  EXPECT_GE(palette::contrast(t.light[Role::accent], t.light[Role::window]), 3.0F);
  EXPECT_EQ(t.light[Role::button_accent_text], k_black);
  // Not a colour: the desktop's accent stays. Only "1" forces contrast.
  EXPECT_EQ(read_system_accent(desktop, {.accent = "blue", .contrast = "true"}).accent, rgba(0x0078D4FF));
  EXPECT_FALSE(read_system_accent(desktop, {.accent = std::nullopt, .contrast = "true"}).forced_contrast);
  // The desktop still reports its blue accent here, yet the result must equal the built-in theme
  // in everything but id and name, so forced contrast has to override the accent completely.
  const SystemAccent forced = read_system_accent(desktop, {.accent = std::nullopt, .contrast = "1"});
  Theme expected = *builtin_theme("high-contrast");
  expected.id = "native";
  expected.name = "Native";
  EXPECT_EQ(native_theme(forced), expected);
}

TEST(NativeTheme, DesktopHighContrast) {
  FakeDesktop desktop;
  desktop.contrast = true;
  desktop.scheme = platform::ColorScheme::prefer_dark;
  const SystemAccent reading = read_system_accent(desktop, {});
  ASSERT_TRUE(reading.high_contrast);
  const Theme t = native_theme(reading);
  // Under the desktop's high contrast both sides hold one palette, so the dark-mode flag makes no
  // difference to the colours.
  EXPECT_EQ(t.light, t.dark);
  EXPECT_EQ(t.light[Role::window], k_black);
  EXPECT_EQ(t.light[Role::field_border], t.light[Role::text]);
  EXPECT_EQ(t.sizes[Size::focus_line], 3);
}

// The flags decide which colours count. The accents differ from the start, but that matters only
// once accent_present is set on both sides; forced_contrast is compared even when the colours
// agree.
TEST(NativeTheme, ReadingsCompareOnlyValidFields) {
  SystemAccent a;
  SystemAccent b;
  b.accent = rgba(0x112233FF); // not present: not compared
  b.window = k_white;          // high contrast off: not compared
  EXPECT_TRUE(a.same_as(b));
  a.accent_present = b.accent_present = true;
  EXPECT_FALSE(a.same_as(b));
  b.accent = a.accent;
  EXPECT_TRUE(a.same_as(b));
  b.forced_contrast = true;
  EXPECT_FALSE(a.same_as(b));
}

} // namespace
} // namespace tov::theme
