// The theme in effect and the dark-mode flag that picks its palette.

#include "app/ui/theme.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace tov::theme {
namespace {

// Checks the process-wide theme state, comparing the palette in effect by address with the light
// or dark member of the current theme, so a copy with equal colours would not pass. The dark-mode
// flag outlives a test, so the fixture's teardown switches it off, which the next test's light
// start relies on.
class DarkMode : public testing::Test {
protected:
  void TearDown() override { set_dark_mode(false); }
};

TEST_F(DarkMode, TheClassicThemeIsInEffectAtStart) {
  const Theme& theme = current();
  EXPECT_EQ(theme.id, "classic");
  EXPECT_EQ(theme.name, "Classic");
  EXPECT_FALSE(theme.light.dark);
  EXPECT_TRUE(theme.dark.dark);
  EXPECT_EQ(theme.light.panel, (Color{0xF0, 0xF0, 0xF0, 0xFF}));
  EXPECT_EQ(theme.dark.panel, (Color{0x2B, 0x2B, 0x2B, 0xFF}));
  EXPECT_EQ(&current(), &theme);
}

TEST_F(DarkMode, PicksThePaletteInEffect) {
  EXPECT_FALSE(dark_mode());
  EXPECT_EQ(&palette_in_effect(), &current().light);
  set_dark_mode(true);
  EXPECT_TRUE(dark_mode());
  EXPECT_EQ(&palette_in_effect(), &current().dark);
  EXPECT_TRUE(palette_in_effect().dark);
  set_dark_mode(false);
  EXPECT_EQ(&palette_in_effect(), &current().light);
}

TEST_F(DarkMode, AnotherThreadSeesTheSwitch) {
  set_dark_mode(true);
  bool seen = false;
  std::thread reader([&] { seen = palette_in_effect().dark; });
  reader.join();
  // Reading seen is free of a data race because join() has already ended the thread that wrote it.
  EXPECT_TRUE(seen);
}

} // namespace
} // namespace tov::theme
