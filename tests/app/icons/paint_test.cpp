// Icons painted the way a window paints them: recoloured to the theme's roles
// in light and dark mode, a broken picture that shows nothing, and the
// sheet of every built-in icon kept as a screenshot.

#include <gtest/gtest.h>

#include <map>

#include "app/icons/builtin_files.hpp"
#include "app/icons/iconset.hpp"
#include "app/icons/ids.hpp"
#include "app/icons/registry.hpp"
#include "app/icons/themeicons.hpp"
#include "app/icons/toolbar_glyphs.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "support/icon_canvas.hpp"

namespace tov::themeicons {
namespace {

class ThemedPaint : public ::testing::Test {
protected:
  void TearDown() override {
    theme::set_dark_mode(false);
    theme::install_theme(theme::classic_theme());
  }
  static void use(std::string_view id, bool dark) {
    const theme::Theme* t = theme::builtin_theme(id);
    ASSERT_TRUE(t) << id;
    theme::install_theme(*t);
    theme::set_dark_mode(dark);
  }
};

// The fully covered pixels of a mono icon carry the text colour of the mode.
TEST_F(ThemedPaint, MonoIconsTakeTheTextRoleInLightAndDark) {
  struct Case {
    std::string_view theme;
    std::string_view icon;
  } cases[] = {
      {"metro", "tb-stop"}, {"adwaita", "tb-stop"}, {"breeze", "tb-resume"}, {"metro", "cat-folder"}};
  for (const Case& c : cases)
    for (bool dark : {false, true}) {
      use(c.theme, dark);
      theme::Color text = theme::palette_in_effect()[theme::Role::text];
      theme::Color window = theme::palette_in_effect()[theme::Role::window];
      test::IconCanvas canvas(48, 48, window);
      ASSERT_TRUE(paint_icon(canvas, c.icon, {0, 0, 48, 48})) << c.theme << " " << c.icon;
      ASSERT_FALSE(canvas.last_paint->error);
      std::size_t inked = 0;
      for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 48; ++x) {
          theme::Color p = canvas.at(x, y);
          bool is_text =
              std::abs(p.r - text.r) <= 2 && std::abs(p.g - text.g) <= 2 && std::abs(p.b - text.b) <= 2;
          inked += is_text;
        }
      // Breeze's coloured marks keep their colour; the strokes carry the text colour.
      EXPECT_GT(inked, 40u) << c.theme << " " << c.icon << (dark ? " dark" : " light");
      EXPECT_NE(text, window);
    }
}

TEST_F(ThemedPaint, ColourIconsKeepTheirOwnColours) {
  use("luna", false);
  test::IconCanvas canvas(32, 32, theme::k_white);
  ASSERT_TRUE(paint_icon(canvas, "cat-video", {0, 0, 32, 32}));
  EXPECT_TRUE(canvas.drawn.back().find("/color/cat-video.png") != std::string::npos) << canvas.drawn.back();
  theme::Color middle = canvas.at(6, 16); // the tile, in the video hue: red over blue and green
  EXPECT_GT(middle.r, middle.b + 40);
}

TEST_F(ThemedPaint, BrokenSvgGivesAnErrorAndShowsNothing) {
  IconSet set;
  std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\"><path d=\"M0 0";
  add_icon_file(set, "tb-stop-symbolic.svg", 16,
                std::make_shared<const std::vector<std::uint8_t>>(broken.begin(), broken.end()), false);
  icon_cache_lock()->store("broken", std::make_shared<const IconSet>(std::move(set)));
  theme::Theme t = theme::classic_theme();
  t.id = "broken-test";
  t.icon_set = "broken";
  theme::install_theme(t);

  test::IconCanvas canvas(16, 16, theme::k_white);
  EXPECT_TRUE(paint_icon(canvas, "tb-stop", {0, 0, 16, 16}));
  ASSERT_TRUE(canvas.last_paint);
  ASSERT_TRUE(canvas.last_paint->error);
  EXPECT_EQ(*canvas.last_paint->error, icons::IconError::bad_svg);
  // Nothing stands in for the picture: the canvas is as it was.
  std::size_t changed = 0;
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x)
      changed += canvas.at(x, y) != theme::k_white;
  EXPECT_EQ(changed, 0u);
}

// Every built-in picture, light and dark, one row per set and size, written
// to test-output/icon-sheet.png for a person to look at.
TEST_F(ThemedPaint, IconSheetOfEveryBuiltInIcon) {
  constexpr int cell = 52;
  const std::vector<std::pair<std::string, std::uint32_t>> rows = [] {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (std::string set : {"metro", "adwaita", "breeze", "luna", "aero", "aqua"})
      for (std::uint32_t size : {16u, 24u, 32u, 48u})
        out.emplace_back(set, size);
    return out;
  }();
  const int extra_rows = 4; // toolbar glyphs, file-type pictures at 16, 32 and 48
  const int width = 53 * cell, half = int(rows.size() + extra_rows) * cell;
  test::IconCanvas canvas(width, 2 * half, theme::k_white);

  for (bool dark : {false, true}) {
    int top = dark ? half : 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto& [set_name, size] = rows[r];
      use(set_name, dark); // each built-in theme names the set of its own name
      const theme::Palette& palette = theme::palette_in_effect();
      float y = float(top + int(r) * cell);
      canvas.fill({0, y, float(width), y + cell}, palette[theme::Role::window]);
      for (std::size_t i = 0; i < ICON_IDS.size(); ++i) {
        auto image = icon_source(ICON_IDS[i].id, float(size), palette[theme::Role::text], true);
        if (!image)
          continue;
        float x = float(i * cell) + (cell - size) / 2.0f;
        float top_y = y + (cell - size) / 2.0f;
        canvas.draw_image(image->source, {x, top_y, x + size, top_y + size}, image->tint);
        ASSERT_FALSE(canvas.last_paint->error) << image->source.address;
      }
    }
    theme::install_theme(theme::classic_theme());
    const theme::Palette& palette = theme::palette_in_effect();
    float y = float(top + int(rows.size()) * cell);
    canvas.fill({0, y, float(width), float(top + half)}, palette[theme::Role::window]);
    for (std::size_t i = 0; i < TOOLBAR_GLYPHS.size(); ++i)
      for (bool enabled : {true, false}) {
        IconImage image = icon_image(i, enabled);
        float x = float((2 * i + !enabled) * cell) + 10;
        canvas.draw_image(image.source, {x, y + 10, x + 32, y + 42}, image.tint);
      }
    int line = 1;
    for (std::uint32_t px : {16u, 32u, 48u}) {
      float ry = y + float(line++ * cell);
      for (std::size_t i = 0; i < fileicons::BUILTIN_FILE_ICONS.size(); ++i) {
        auto source = fileicons::builtin_file_icon(fileicons::BUILTIN_FILE_ICONS[i], px);
        float x = float(i * cell) + (cell - px) / 2.0f;
        canvas.draw_image(source, {x, ry + (cell - px) / 2.0f, x + px, ry + (cell + px) / 2.0f},
                          theme::k_white);
        ASSERT_FALSE(canvas.last_paint->error) << source.address;
      }
    }
  }
  auto path = canvas.save("icon-sheet.png");
  EXPECT_TRUE(std::filesystem::file_size(path) > 10000) << path;
}

} // namespace
} // namespace tov::themeicons
