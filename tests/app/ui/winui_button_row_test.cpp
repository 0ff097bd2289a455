// Rows of buttons laid out for their translated labels, and arrows that
// repeat while held: once at the press, after 0.4 s, then every 0.05 s.

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/host/frame_request.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/text.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

class ButtonRows : public InputFrame {
protected:
  // Runs `measure` inside a frame (the fonts are the frame's).
  template <class Measure> void inside(Measure&& measure) {
    body = [&] { measure(); };
    frame();
    body = {};
  }
};

// However near its label comes to the least width, the label keeps its
// margin: a button is never narrower than its text and 8 points each side,
// unless the maximum says so.
TEST_F(ButtonRows, ALabelNearTheLeastWidthKeepsItsMargin) {
  inside([] {
    constexpr std::array<std::string_view, 8> labels{"Look up",    "Install yt-dlp",        "Install ffmpeg",
                                                     "Helpers...", "Download Now",          "Later",
                                                     "Cancel",     "Use another program..."};
    for (std::string_view label : labels) {
      const float text = layout_text(dialog_font(), label);
      // Every least width from well under the text to well over it.
      for (float minimum = std::floor(text) - 4; minimum <= std::ceil(text) + 24; minimum += 1) {
        const float w = button_width(label, minimum, 400);
        EXPECT_GE(w, text + 16) << '"' << label << "\" with least width " << minimum;
        EXPECT_EQ(w, std::max(minimum, std::ceil(text + 16)))
            << '"' << label << "\" with least width " << minimum;
        EXPECT_EQ(button_width(label, minimum, minimum), minimum) << "the maximum still holds";
      }
    }
  });
}

TEST_F(ButtonRows, WidthsFollowTheLabel) {
  inside([] {
    EXPECT_EQ(label_button_width("OK"), 73) << "a short label gets the least width";
    const std::string_view long_label = "Download all the files of this page later";
    const float text = layout_text(dialog_font(), long_label);
    EXPECT_EQ(label_button_width(long_label), std::ceil(text + 24));
    EXPECT_EQ(button_width("OK", 75, 200), 75) << "fits the minimum with room to spare";
    EXPECT_EQ(button_width(long_label, 75, 100), 100) << "capped by the maximum";
    EXPECT_EQ(button_width(long_label, 75, 10), 75) << "a maximum under the minimum is raised";
    EXPECT_EQ(button_width("&Save", 75, 400), button_width("Save", 75, 400)) << "marks are not measured";
  });
}

TEST_F(ButtonRows, RowsFromTheRightAndTheLeftKeepTheirOrder) {
  inside([] {
    const ButtonEntry one[] = {{"OK", 75}};
    const auto single = buttons_right(300, 6, one, 200);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].first, 300 - single[0].second);

    const ButtonEntry four[] = {
        {"Back", 75}, {"Next", 75}, {"A rather long button label", 75}, {"Cancel", 75}};
    const auto right = buttons_right(400, 6, four, 300);
    ASSERT_EQ(right.size(), 4u);
    EXPECT_EQ(right[3].first + right[3].second, 400) << "the last ends at the right edge";
    for (std::size_t i = 0; i + 1 < right.size(); ++i)
      EXPECT_EQ(right[i].first + right[i].second + 6, right[i + 1].first) << i;
    EXPECT_GT(right[2].second, right[1].second) << "the long label is wider";

    const auto left = buttons_left(6, four, 300);
    EXPECT_EQ(left[0].first, 11);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(left[i].second, right[i].second) << i;
  });
}

TEST_F(ButtonRows, AFinishedRowIsRightAlignedAndMirroredInARightToLeftDialog) {
  std::vector<Response> plain, mirrored;
  body = [&] {
    const RowButton buttons[] = {{"OK", ButtonKind::default_}, {"Cancel", ButtonKind::normal}};
    plain = button_row(0, 100, 300, 0, buttons);
    auto mirror = push_mirror(true, 0, 300);
    mirrored = button_row(0, 140, 300, 0, buttons);
  };
  frame();
  // Clicks find the buttons where the row put them.
  click(300 - 4, 110);
  EXPECT_TRUE(plain[1].clicked) << "Cancel ends the row at its right edge";
  click(4, 150);
  EXPECT_TRUE(mirrored[1].clicked) << "mirrored, the last button is at the left end";
  click(300 - 73 - 8 - 4, 150);
  EXPECT_FALSE(mirrored[0].clicked || mirrored[1].clicked) << "the gap between them";
}

// The input times at which a held arrow fired, one frame every 1/60 s.
class Repeat : public InputFrame {
protected:
  void hold(int frames_held, bool over = true) {
    for (int i = 0; i < frames_held; ++i) {
      body = [&] {
        const Response held{.id = 7, .hovered = over, .held = true};
        if (repeat_button(7, held))
          fired.push_back(ImGui::GetTime());
        asked = take_frame_request();
      };
      frame();
    }
  }
  void release() {
    body = [&] { (void)repeat_button(7, Response{.id = 7}); };
    frame();
  }
  std::vector<double> fired;
  std::optional<std::chrono::milliseconds> asked;
};

TEST_F(Repeat, FiresAtOnceAfterTheDelayThenSteadily) {
  hold(60);
  ASSERT_GE(fired.size(), 3u);
  const double frame_time = 1.0 / 60;
  EXPECT_NEAR(fired[1] - fired[0], 0.4, frame_time + 1e-6);
  for (std::size_t i = 2; i < fired.size(); ++i)
    EXPECT_NEAR(fired[i] - fired[i - 1], 0.05, frame_time + 1e-6) << i;
  // 1 at the press, 1 at 0.4 s, then one per 0.05 s up to 1 s.
  EXPECT_NEAR(static_cast<double>(fired.size()), 2 + (1.0 - 0.4) / 0.05, 1.5);
  ASSERT_TRUE(asked);
  EXPECT_LE(*asked, std::chrono::milliseconds(50)) << "frames are asked for while held";
}

TEST_F(Repeat, AShortPressFiresOnceAndLeavingPausesWithoutANewDelay) {
  hold(10);
  release();
  EXPECT_EQ(fired.size(), 1u) << "released before 0.4 s";

  fired.clear();
  hold(26);        // fires at the press and at 0.4 s
  hold(30, false); // off the arrow for half a second: paused
  const std::size_t before = fired.size();
  EXPECT_EQ(before, 2u);
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, std::chrono::milliseconds(50));
  hold(3); // back over it: the schedule is behind the clock
  EXPECT_EQ(fired.size(), before + 3) << "one firing a frame until it catches up";
  release();
  hold(1);
  EXPECT_EQ(fired.size(), before + 4) << "a new press fires at once";
}

} // namespace
} // namespace tov::winui
