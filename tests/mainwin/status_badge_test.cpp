// A download's progress bar: where its track and its fill go (the fraction
// held to 0..1, nothing filled at 0 or below, growing from the right inside a
// right-to-left region) and the fill's colour for each status name in the
// classic and the design-system themes.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/mainwin/status_badge.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"

namespace tov::list {
namespace {

using winui::Rect;

TEST(StatusBadge, FillFollowsTheFractionHeldToTheBar) {
  const Rect bar{100, 10, 300, 16};
  struct Case {
    float fraction;
    std::optional<Rect> fill;
  } cases[] = {
      {0.5F, Rect{100, 10, 200, 16}},
      {1.0F, bar},
      {1.5F, bar}, // past the end: full, never longer
      {0.0F, std::nullopt},
      {-0.25F, std::nullopt},
      {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
      {0.001F, Rect{100, 10, 100.2F, 16}}, // a sliver still shows
  };
  for (const auto& c : cases) {
    const StatusBadgeShape shape = status_badge_shape(bar, c.fraction, std::nullopt);
    EXPECT_EQ(shape.track, bar) << c.fraction;
    ASSERT_EQ(shape.fill.has_value(), c.fill.has_value()) << c.fraction;
    if (c.fill) {
      EXPECT_FLOAT_EQ(shape.fill->left, c.fill->left) << c.fraction;
      EXPECT_FLOAT_EQ(shape.fill->right, c.fill->right) << c.fraction;
      EXPECT_EQ(shape.fill->top, bar.top);
      EXPECT_EQ(shape.fill->bottom, bar.bottom);
    }
  }
  EXPECT_EQ(k_status_badge_radius, 3) << "both shapes keep the bar's small corners, whatever its height";
}

TEST(StatusBadge, MirroredItGrowsFromTheRight) {
  // A region from 0 to 400: its axis is 400.
  const StatusBadgeShape shape = status_badge_shape({100, 10, 300, 16}, 0.25F, 400.0F);
  EXPECT_EQ(shape.track, (Rect{100, 10, 300, 16}));
  ASSERT_TRUE(shape.fill);
  EXPECT_EQ(*shape.fill, (Rect{250, 10, 300, 16}));
}

TEST(StatusBadge, ColourByStatusAndTheme) {
  using theme::Role;
  for (const char* id : {"classic", "oressa"}) {
    SCOPED_TRACE(id);
    theme::install_theme(*theme::builtin_theme(id));
    const theme::Palette& p = theme::palette_in_effect();
    const bool design = std::string_view(id) == "oressa";
    EXPECT_EQ(status_badge_colour("Error"), p[Role::error]);
    EXPECT_EQ(status_badge_colour("Complete"), p[Role::success]);
    EXPECT_EQ(status_badge_colour("Waiting"), p[Role::text_muted]);
    // A stopped download is paused in the design system's words and colour.
    EXPECT_EQ(status_badge_colour("Stopped"), p[design ? Role::warning : Role::text_muted]);
    EXPECT_EQ(status_badge_colour("Downloading"), p[Role::progress_bar]);
  }
  theme::install_theme(theme::classic_theme());
}

} // namespace
} // namespace tov::list
