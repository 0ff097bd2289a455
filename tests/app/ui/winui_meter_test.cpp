// Gradient faces, the styled progress fill, the meter, the chevron, the
// banner's growth and the start-at-login entry's name.

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/gradient.hpp"
#include "app/winui/meter.hpp"
#include "winui_frame.hpp"

namespace tov::winui {
namespace {

const theme::Color k_red{255, 0, 0, 255};
const theme::Color k_blue{0, 0, 255, 255};

TEST(GradientBands, StopsRadiiAndHardEdges) {
  // Equal positions: one band above, one below, the colour changes at once.
  const GradientStop hard[] = {{0.5F, k_red}, {0.5F, k_blue}};
  auto bands = gradient_bands({0, 0, 10, 10}, 0, 0, hard);
  ASSERT_EQ(bands.size(), 2U);
  EXPECT_EQ(bands[0].colour_b, k_red);
  EXPECT_EQ(bands[1].colour_a, k_blue);
  EXPECT_EQ(bands[0].y_b, 5);
  // Radius 6 on a rectangle 2 high is 1: the top band's corners are inset.
  const GradientStop plain[] = {{0, k_red}, {1, k_blue}};
  bands = gradient_bands({0, 0, 20, 2}, 6, 6, plain);
  ASSERT_FALSE(bands.empty());
  EXPECT_FLOAT_EQ(bands.front().inset_a, 1);
  EXPECT_FLOAT_EQ(bands.back().inset_b, 1);
  // Stops outside 0..1 are clamped; colours interpolate along the height.
  const GradientStop outside[] = {{-1, k_red}, {2, k_blue}};
  bands = gradient_bands({0, 0, 10, 10}, 0, 0, outside);
  ASSERT_EQ(bands.size(), 1U);
  EXPECT_EQ(bands[0].colour_a, k_red);
  EXPECT_EQ(bands[0].colour_b, k_blue);
  // Nothing to paint.
  EXPECT_TRUE(gradient_bands({0, 0, 10, 10}, 0, 0, {}).empty());
  EXPECT_TRUE(gradient_bands({0, 0, 0, 10}, 0, 0, plain).empty());
}

TEST(GlossStops, HalvesOfAeroAndAquaMeetAtTheMiddle) {
  for (GlossStyle style : {GlossStyle::aero, GlossStyle::aqua}) {
    const auto stops = gloss_stops(style, k_blue, {255, 255, 255, 255});
    EXPECT_EQ(stops[1].position, 0.5F);
    EXPECT_EQ(stops[2].position, 0.5F);
  }
  EXPECT_EQ(gloss_stops(GlossStyle::luna, k_blue, k_red)[3].colour, k_blue);
}

class Painted : public Frame {
protected:
  void TearDown() override { theme::install_theme(theme::classic_theme()); }
};

TEST_F(Painted, ChevronCoversItsBoxAndMirrors) {
  frame([](ImDrawList& painter) { draw_chevron(painter, 10, 20, false); });
  // Within the anti-aliasing fringe.
  Rect r = painted();
  EXPECT_NEAR(r.left, 12, 1.5);
  EXPECT_NEAR(r.right, 17, 1.5);
  EXPECT_NEAR(r.top, 19, 1.5);
  EXPECT_NEAR(r.bottom, 28, 1.5);
  frame([](ImDrawList& painter) {
    auto mirror = push_mirror(true, 0, 100);
    draw_chevron(painter, 10, 20, false);
  });
  r = painted();
  EXPECT_NEAR(r.left, 83, 1.5);
  EXPECT_NEAR(r.right, 88, 1.5);
}

TEST_F(Painted, MeterFillFollowsTheFraction) {
  struct Case {
    float fraction;
    bool fill;
  };
  const Case cases[] = {{-0.5F, false}, {0.001F, false}, {0.5F, true}, {1.7F, true}};
  for (const auto& c : cases) {
    std::size_t plain = 0;
    frame([&](ImDrawList& painter) { meter(painter, {10, 10, 110, 18}, 0); });
    plain = vertices_.size();
    frame([&](ImDrawList& painter) { meter(painter, {10, 10, 110, 18}, c.fraction); });
    EXPECT_EQ(vertices_.size() > plain, c.fill) << c.fraction;
  }
}

TEST_F(Painted, StyledProgressOnlyForBlocksAndGloss) {
  for (const char* id : {"classic", "luna", "aero", "aqua"}) {
    theme::install_theme(*theme::builtin_theme(id));
    const std::uint8_t look = control(theme::Control::progress);
    bool painted = false;
    frame([&](ImDrawList& painter) { painted = styled_progress_fill(painter, {0, 0, 100, 12}, 0, 0.5F, k_blue, false); });
    EXPECT_EQ(painted, look == 2 || look == 3) << id;
  }
}

TEST(Banner, TwoBodyLinesFitEveryFurtherLineAdds14) {
  struct Case {
    int lines;
    float extra;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 14}, Case{5, 42}})
    EXPECT_EQ(banner_extra_height(c.lines), c.extra) << c.lines;
}

} // namespace
} // namespace tov::winui
