// The shell's side column and widgets without a window: which cards fit a
// column, when the drive counts as low, the status colours and the icons.

#include <string>

#include <gtest/gtest.h>

#include "app/mainwin/overflow_menu.hpp"
#include "app/mainwin/shell_cards.hpp"
#include "app/mainwin/shell_widgets.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/paint.hpp"
#include "icon_assets.hpp"

namespace tov::main_window {
namespace {

TEST(SideCards, EachCardNeedsItsWholeHeight) {
  // Heights 262, 152 (212 on low disk), 122 and 96, 12 apart; the column's
  // bottom counts half a point lower.
  struct Case {
    float height;
    bool low;
    std::size_t shown;
  } cases[] = {
      {261, false, 0},
      {261.5F, false, 1},
      {262 + 12 + 151, false, 1},
      {262 + 12 + 152, false, 2},
      {262 + 12 + 152, true, 1},
      {262 + 12 + 212, true, 2},
      {262 + 12 + 152 + 12 + 122, false, 3},
      {262 + 12 + 152 + 12 + 122 + 12 + 95, false, 3},
      {262 + 12 + 152 + 12 + 122 + 12 + 96, false, 4},
      {2000, true, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(side_cards_shown(76, 76 + c.height, c.low, "+1 000 000"), c.shown)
        << c.height << (c.low ? " low" : "");
}

// A build without a support line shows no support card, however tall the
// column: only a number that is real is offered.
TEST(SideCards, NoSupportCardWithoutASupportNumber) {
  EXPECT_TRUE(k_support_phone.empty());
  EXPECT_EQ(side_cards_shown(76, 2000, false, ""), 3U);
  EXPECT_EQ(side_cards_shown(76, 2000, true), 3U);
  EXPECT_EQ(side_cards_shown(76, 76 + 262 + 12 + 152 + 12 + 122, false), 3U);
}

// A row of buttons too long for its room keeps those that fit with the
// "»" button after them; a row that fits keeps them all, with no "»".
TEST(Overflow, ButtonsThatFitLeaveRoomForTheMoreButton) {
  const float widths[] = {60, 60, 60, 60};
  struct Case {
    float right, gap;
    std::size_t fit;
  } cases[] = {
      {240, 0, 4}, // exactly all
      {239, 0, 3}, // one point short: three and the 28-point button (208 <= 239)
      {207, 0, 2}, // 180 + 28 > 207
      {258, 6, 4}, // 240 + 3 gaps
      {257, 6, 3}, // 192 + 6 + 28 = 226
      {50, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(buttons_that_fit(widths, c.gap, 0, c.right, 28), c.fit) << c.right << " gap " << c.gap;
}

TEST(SideCards, LowDiskIsBelowFiveGibibytes) {
  EXPECT_FALSE(low_disk(std::nullopt));
  EXPECT_FALSE(low_disk(k_low_disk));
  EXPECT_TRUE(low_disk(k_low_disk - 1));
  EXPECT_TRUE(low_disk(0));
}

class ShellWidgets : public testing::Test {
protected:
  void TearDown() override {
    theme::install_theme(theme::classic_theme());
    theme::set_dark_mode(false);
  }
};

TEST_F(ShellWidgets, ColoursFollowThePaletteInEffect) {
  theme::install_theme(*theme::builtin_theme("oressa"));
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    theme::set_dark_mode(dark);
    const oressa::OressaColors c = oressa::colors();
    EXPECT_EQ(c.dark, dark);
    EXPECT_EQ(c.surface, winui::colour(theme::Role::list));
    EXPECT_EQ(c.accent, winui::colour(theme::Role::button_accent));
    EXPECT_EQ(c.warning_tint, palette::mix(c.warning, c.surface, dark ? 0.82F : 0.9F));
    struct Case {
      std::string_view status;
      theme::Color fill, text;
    } cases[] = {
        {"Downloading", c.highlight, c.highlight_text},
        {"Stopped", c.warning_tint, c.warning},
        {"Waiting", c.surface_hover, c.muted},
        {"Error", palette::mix(c.error, c.surface, dark ? 0.8F : 0.88F), c.error},
        {"Complete", palette::mix(winui::colour(theme::Role::success), c.surface, dark ? 0.8F : 0.88F),
         winui::colour(theme::Role::success)},
    };
    for (const auto& k : cases) {
      const oressa::StatusColors got = oressa::status_colors(k.status);
      EXPECT_EQ(got.fill, k.fill) << k.status;
      EXPECT_EQ(got.text, k.text) << k.status;
    }
  }
}

TEST_F(ShellWidgets, TwentyFourLineIconsAreBuiltIn) {
  const char* names[] = {"sun",      "moon",     "plus",     "gear",      "play",         "stop",
                         "pause",    "info",     "trash",    "phone",     "clock",        "folder",
                         "search",   "magnet",   "layers",   "monitor",   "warning",      "refresh",
                         "download", "calendar", "external", "chev-down", "check-circle", "file"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(oressa::has_icon(name));
    const std::string path = std::string("oressa/") + name + ".svg";
    auto file = std::ranges::find(icons::assets(), std::string_view(path), &embed::File::path);
    ASSERT_NE(file, icons::assets().end());
    const std::string svg(file->bytes.begin(), file->bytes.end());
    EXPECT_NE(svg.find(R"(width="48" height="48" viewBox="0 0 24 24")"), std::string::npos);
    EXPECT_NE(svg.find(R"(stroke="#ffffff")"), std::string::npos);
    EXPECT_NE(svg.find(R"(fill="none")"), std::string::npos);
  }
  // Any other name paints the "file" icon.
  EXPECT_FALSE(oressa::has_icon("rocket"));
}

} // namespace
} // namespace tov::main_window
