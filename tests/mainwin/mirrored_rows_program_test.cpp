// The helper programs' windows read right to left in the real program (the
// tests' Hebrew catalog): each row is the mirror image of its left-to-right
// self, a name at the right edge where it stood at the left one. The windows
// are opened as a user meets them: the helpers offer at a first start with
// neither helper on the path, the Helpers window by its show name. Each
// picture is judged band by band (a line of text, a row of buttons): the
// span of its painted pixels in the right-to-left picture is the
// left-to-right span seen in a mirror (the names are the same English words
// in both). The pictures are kept as test output.
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/show_names_program.hpp"
#include "support/window_manager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::text::RgbaImage;

// The first and last x of pixel row y that differ clearly from the row's
// colour at its edge; none for a row with nothing painted.
std::optional<std::pair<int, int>> painted_span(const RgbaImage& image, int y) {
  const tov::theme::Color ground = image.at(4, y);
  std::optional<std::pair<int, int>> span;
  for (int x = 4; x < image.width - 4; ++x) {
    const tov::theme::Color c = image.at(x, y);
    const int difference =
        std::max({std::abs(c.r - ground.r), std::abs(c.g - ground.g), std::abs(c.b - ground.b)});
    if (difference < 90)
      continue;
    if (!span)
      span.emplace(x, x);
    span->second = x;
  }
  return span;
}

// The bands of pixel rows above `below` (rows next to each other with
// something painted in either picture: a line of text, a row of buttons)
// whose span in `right_to_left` is not the mirror image of their span in
// `left_to_right`, within `slack` points. A band, not a row: the letters
// keep their order right to left, so a row through their tops alone does
// not mirror.
std::string unmirrored_bands(const RgbaImage& left_to_right, const RgbaImage& right_to_left, int below,
                             int slack = 3) {
  if (left_to_right.width != right_to_left.width)
    return fmt::format("widths {} and {}", left_to_right.width, right_to_left.width);
  const int w = left_to_right.width;
  const auto joined = [](std::optional<std::pair<int, int>>& band, std::optional<std::pair<int, int>> row) {
    if (row)
      band = band ? std::pair{std::min(band->first, row->first), std::max(band->second, row->second)} : *row;
  };
  std::string bands;
  std::optional<std::pair<int, int>> ltr, rtl;
  int first = 0;
  const auto judge = [&](int end) {
    // A band of a row or two is a piece of letters (the tails below a line).
    if (end - first < 2) {
      ltr.reset();
      rtl.reset();
      return;
    }
    if (!ltr || !rtl || std::abs(rtl->first - (w - 1 - ltr->second)) > slack ||
        std::abs(rtl->second - (w - 1 - ltr->first)) > slack)
      bands += fmt::format("rows {}..{}: left to right {}, right to left {}\n", first, end,
                           ltr ? fmt::format("{}..{}", ltr->first, ltr->second) : "none",
                           rtl ? fmt::format("{}..{}", rtl->first, rtl->second) : "none");
    ltr.reset();
    rtl.reset();
  };
  const int rows = std::min({below, left_to_right.height, right_to_left.height});
  for (int y = 0; y < rows; ++y) {
    const auto l = painted_span(left_to_right, y);
    const auto r = painted_span(right_to_left, y);
    if (!l && !r) {
      if (ltr || rtl)
        judge(y - 1);
      continue;
    }
    if (!ltr && !rtl)
      first = y;
    joined(ltr, l);
    joined(rtl, r);
  }
  if (ltr || rtl)
    judge(rows - 1);
  return bands;
}

class MirroredRowsProgram : public tov::test::ShowNamesProgram {
protected:
  struct Pictures {
    RgbaImage offer;
    RgbaImage helpers;
  };
  // Both windows in `language`, pictured and kept.
  std::optional<Pictures> pictures(std::string_view language) {
    tov::test::WindowManager manager(*xvfb_.display());
    EXPECT_TRUE(manager.running());
    tov::store::ListFile list = fixture_list({"design_light", "oressa", false, false});
    list.items.clear();
    list.settings.update_check = false;
    list.settings.language = std::string(language);
    write_list(list);
    // A path with neither yt-dlp nor ffmpeg on it: the offer is due.
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    auto program = start(
        {{"PATH", bin.string()}, {"TOV_TEST_CATALOGS", std::string(TOV_TESTS_DIR) + "/mainwin/catalogs"}});
    const auto main = wait_for_main();
    EXPECT_TRUE(main) << program.err_so_far() << log();
    const auto offer = wait_window("Get ready for video downloads");
    EXPECT_TRUE(offer) << log();
    if (!main || !offer)
      return std::nullopt;
    Pictures shot;
    shot.offer = settled(*offer);
    keep(shot.offer, fmt::format("mirrored_helpers_offer_{}", language));
    ask_to_close(*offer);
    EXPECT_TRUE(gone("Get ready for video downloads"));
    show("helpers");
    const auto helpers = wait_window("Helpers");
    EXPECT_TRUE(helpers) << log();
    if (!helpers)
      return std::nullopt;
    shot.helpers = settled(*helpers);
    keep(shot.helpers, fmt::format("mirrored_helpers_{}", language));
    (void)close(program, *main);
    return shot;
  }
};

TEST_F(MirroredRowsProgram, TheHelperProgramsWindowsMirrorEveryRowRightToLeft) {
  const auto english = pictures("en");
  ASSERT_TRUE(english);
  const auto hebrew = pictures("he");
  ASSERT_TRUE(hebrew);
  // Above the buttons, whose labels the catalog translates.
  EXPECT_EQ(unmirrored_bands(english->helpers, hebrew->helpers, 250), "") << "the Helpers window";
  EXPECT_EQ(unmirrored_bands(english->offer, hebrew->offer, english->offer.height - 60), "") << "the offer";
}

} // namespace
