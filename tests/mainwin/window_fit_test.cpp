// Keeping a window on its monitor: the test screen a run may name, the room
// a window may fill at each zoom and pixel density, the nearest monitor, and
// the fitting steps (a new size, then a new place per axis, each only when
// it moves by more than half a point).
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/winui/window_fit.hpp"

namespace tov::main_window {
namespace {

using winui::PixelBox;

// The text must be two positive numbers around one lower-case x. Blanks around either number are
// dropped and fractions are kept, while a zero or negative side, a missing side or a third number
// gives nothing, the same as a variable that is not set.
TEST(TestScreen, WidthXHeightTrimmedAndPositiveOrNothing) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<Size> want;
  } cases[] = {
      {"1280x720", Size{1280, 720}},
      {" 1280 x 720 ", Size{1280, 720}},
      {"12.5x7.5", Size{12.5F, 7.5F}},
      {"1280X720", std::nullopt},
      {"1280x", std::nullopt},
      {"x720", std::nullopt},
      {"0x720", std::nullopt},
      {"-5x10", std::nullopt},
      {"1280x720x3", std::nullopt},
      {"wide x tall", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // An unset value has no text to print, so the failure message falls back to a marker for it.
  for (const Case& c : cases)
    EXPECT_EQ(parse_test_screen(c.value), c.want) << c.value.value_or("(unset)");
}

// The margins, 16 across and 40 down, come off after the pixel density is divided out but before
// the zoom is: at 200 % a 1280 x 800 area gives (1280 - 16) / 2 = 632 by (800 - 40) / 2 = 380,
// while at density 2 a 2560 x 1600 area is first halved and then loses the full margins.
TEST(UsableSize, TheWorkAreaLessTheFramesMarginsInTheWindowsPoints) {
  struct Case {
    const char* name;
    // Boxes hold edges, not a width and height: the second monitor spans 3200 - 1280 = 1920, which
    // leaves 1904.
    std::optional<PixelBox> work;
    std::optional<Size> screen;
    // Density first, then zoom.
    WindowScale scale;
    std::optional<Size> want;
  } cases[] = {
      {"100 %, density 1", PixelBox{0, 0, 1280, 800}, std::nullopt, {1, 1}, Size{1264, 760}},
      {"a second monitor", PixelBox{1280, 0, 3200, 1050}, std::nullopt, {1, 1}, Size{1904, 1010}},
      {"the test screen stands in, 40 off its height",
       PixelBox{0, 0, 1280, 800},
       Size{900, 600},
       {1, 1},
       Size{884, 520}},
      {"200 %: half as many points", PixelBox{0, 0, 1280, 800}, std::nullopt, {1, 2}, Size{632, 380}},
      {"density 2: pixels to points", PixelBox{0, 0, 2560, 1600}, std::nullopt, {2, 1}, Size{1264, 760}},
      {"no monitor", std::nullopt, std::nullopt, {1, 1}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usable_size(c.work, c.screen, c.scale), c.want) << c.name;
}

TEST(NearestArea, TheMonitorUnderThePointOrTheClosest) {
  // The two share the edge x = 1280. A box's right edge lies outside it, so a point at 1280
  // belongs to the second.
  const std::vector<PixelBox> two = {{0, 0, 1280, 800}, {1280, 0, 2560, 1024}};
  // An area without width is passed over even when it is the only one, so the answer is empty.
  const std::vector<PixelBox> none_sized = {{0, 0, 0, 800}};
  struct Case {
    const char* name;
    const std::vector<PixelBox>* areas;
    int x, y;
    std::optional<PixelBox> want;
  } cases[] = {
      {"on the first", &two, 100, 100, two[0]},
      {"on the second's first column", &two, 1280, 10, two[1]},
      {"below the second only", &two, 2000, 900, two[1]},
      {"far above and right", &two, 3000, -100, two[1]},
      {"left of both", &two, -50, 900, two[0]},
      {"areas without a size", &none_sized, 10, 10, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(winui::nearest_area(*c.areas, c.x, c.y), c.want) << c.name;
}

// The place is worked out for the size the window will have, not the one it has now. An empty size
// or place in the plan means that part is left as it is.
TEST(PlanFit, NewSizeThenNewPlaceEachPastHalfAPoint) {
  const winui::Rect monitor{0, 0, 1280, 800};
  const Size room{1264, 760};
  // 1400 by 900, past the room both ways. Once cut to 1264 x 760, its corner must go to 1280 -
  // 1264 = 16 and 800 - 760 = 40 to keep the far edges inside.
  const winui::Rect huge{100, 50, 1500, 950};
  // 930 by 470, so a room 929.6 wide asks for a change of only 0.4, below the half point that
  // counts.
  const winui::Rect classic{10, 10, 940, 480};
  const winui::Rect small{0, 0, 300, 300};
  // The inner rectangle is the one sized, the outer the one placed: the outer bottom, 835, is 35
  // past 800, so the outer top goes from 100 to 65 and the left stays at 95.
  const winui::Rect framed_inner{100, 130, 1100, 830}, framed_outer{95, 100, 1105, 835};
  // Its size already matches the 620 x 540 content, so only the corner moves.
  const winui::Rect off_left{1200, -20, 1820, 520};
  using P = std::pair<float, float>;
  struct Case {
    const char* name;
    FitInput in;
    FitPlan want;
  } cases[] = {
      {"larger than the monitor: the room, its corner inside",
       {huge, huge, false, room, monitor, {600, 300}, {}},
       {Size{1264, 760}, P{16, 40}}},
      {"fits already: nothing sent", {classic, classic, false, room, monitor, {600, 300}, {}}, {}},
      {"maximized: left alone", {huge, huge, true, room, monitor, {600, 300}, {}}, {}},
      {"no room known: left alone", {huge, huge, false, {}, monitor, {600, 300}, {}}, {}},
      {"unknown rectangles: left alone", {{}, huge, false, room, monitor, {600, 300}, {}}, {}},
      {"no work area: the size only", {huge, huge, false, room, {}, {600, 300}, {}}, {Size{1264, 760}, {}}},
      {"smaller than wanted: grows to it",
       {small, small, false, room, monitor, {600, 300}, {}},
       {Size{600, 300}, {}}},
      {"content exactly the room's height: no scroll bar's width",
       {small, small, false, Size{1000, 540}, monitor, {120, 120}, Size{620, 540}},
       {Size{620, 540}, {}}},
      {"content taller than the room: a scroll bar's width more",
       {small, small, false, Size{1000, 500}, monitor, {120, 120}, Size{620, 540}},
       {Size{637, 500}, {}}},
      {"content wider than the room: a scroll bar's height more",
       {small, small, false, Size{600, 800}, monitor, {120, 120}, Size{620, 540}},
       {Size{600, 557}, {}}},
      {"a tiny room counts as 120 by 120",
       {classic, classic, false, Size{50, 60}, monitor, {600, 300}, {}},
       {Size{120, 120}, {}}},
      {"0.4 points narrower is no change",
       {classic, classic, false, Size{929.6F, 1000}, monitor, {600, 300}, {}},
       {}},
      {"the frame counts: moved up by its bottom edge",
       {framed_inner, framed_outer, false, room, monitor, {600, 300}, {}},
       {{}, P{95, 65}}},
      {"a second monitor: the near edges win",
       {off_left, off_left, false, room, winui::Rect{1280, 0, 2560, 1024}, {120, 120}, Size{620, 540}},
       {{}, P{1280, 0}}},
      {"larger than the work area: its near edge wins",
       {huge, huge, false, Size{5000, 5000}, winui::Rect{0, 0, 1280, 800}, {600, 300}, {}},
       {{}, P{0, 0}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan_fit(c.in), c.want) << c.name;
}

} // namespace
} // namespace tov::main_window
