// The interface zoom: snapping, the keyboard steps, the TOV_ZOOM override,
// and how far a scroll pane moves to show a rectangle.

#include "app/core/app/zoom.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace tov::main_window {
namespace {

// Feeds tables of inputs straight to the zoom functions and compares the plain values they return.
// A key step snaps the current factor to an offered percentage before it moves, and the scale in
// use is the override if there is one, else the snapped setting.
TEST(InterfaceZoom, Snapping) {
  // Factors go to the nearest step, so 1.12 falls below the midpoint 1.125 and gives 100. NaN
  // gives 100 too.
  struct Case {
    float factor;
    std::uint16_t percent;
  } cases[] = {{1.12F, 100},  {1.13F, 125}, {1.0F, 100},  {0.1F, 100},         {1.874F, 175},
               {1.876F, 200}, {50.0F, 200}, {-3.0F, 100}, {std::nanf(""), 100}};
  for (const auto& c : cases)
    EXPECT_EQ(snap_zoom_percent(c.factor), c.percent) << c.factor;
}

TEST(InterfaceZoom, KeySteps) {
  struct Case {
    float factor;
    ZoomKey key;
    std::uint16_t percent;
  } cases[] = {
      {1.0F, ZoomKey::in, 125},  {1.25F, ZoomKey::in, 150}, {2.0F, ZoomKey::in, 200},
      {1.0F, ZoomKey::out, 100}, {1.5F, ZoomKey::out, 125}, {1.75F, ZoomKey::reset, 100},
      {1.3F, ZoomKey::in, 150}, // 1.3 reads as 125 first
  };
  for (const auto& c : cases)
    EXPECT_EQ(zoom_step(c.factor, c.key), c.percent) << c.factor;
}

TEST(InterfaceZoom, EnvironmentOverride) {
  // Both ends, 0.5 and 4, are accepted, and the whole text must be the number: a space or a
  // trailing letter voids it.
  struct Case {
    std::optional<std::string_view> value;
    std::optional<float> scale;
  } cases[] = {{"1.3", 1.3F}, {"0.5", 0.5F}, {"4", 4.0F},  {"4.0", 4.0F},      {"0.4", {}}, {"4.5", {}},
               {"big", {}},   {"", {}},      {"1.3x", {}}, {std::nullopt, {}}, {"-1", {}},  {"nan", {}},
               {"0.49", {}},  {"4.01", {}},  {" 2", {}},   {"2 ", {}},         {"2", 2.0F}};
  for (const auto& c : cases)
    EXPECT_EQ(parse_zoom_override(c.value), c.scale) << c.value.value_or("(unset)");
  EXPECT_EQ(interface_scale_with(1.3F, 200), 1.3F);
  EXPECT_EQ(snap_zoom_percent(interface_scale_with(1.3F, 200)), 125); // what the menu shows
  // Without an override the stored percentage is snapped: 160 is nearer 150 than 175.
  EXPECT_EQ(interface_scale_with(std::nullopt, 160), 1.5F);
}

TEST(InterfaceZoom, ScrollToShow) {
  Rect view{{0, 100}, {0, 100}};
  // Out-of-view targets get 4 units of margin: -30 needs -34, and 130 against 100 needs 34.
  // Mirroring flips the horizontal sign only.
  struct Case {
    Rect target;
    bool mirrored;
    Delta delta;
  } cases[] = {
      {{{10, 20}, {10, 20}}, false, {0, 0}},
      {{{-30, -10}, {120, 130}}, false, {-34, 34}},
      {{{-30, -10}, {0, 10}}, true, {34, 0}},
      // Taller than the view: its top is shown, not its bottom.
      {{{0, 10}, {50, 400}}, false, {0, 50}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scroll_delta_to_show(c.target, view, c.mirrored), c.delta);
}

} // namespace
} // namespace tov::main_window
