// Shaped right-to-left lines drawn into a picture: the screenshot is kept as
// test output and compared with the reference beside this test.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/text/layout_cache.hpp"
#include "app/text/png.hpp"
#include "app/text/render.hpp"
#include "text_support.hpp"

namespace tov::text {
namespace {

namespace fs = std::filesystem;

// Also the reference for finding ink: rightmost_ink counts each pixel that differs from this
// colour.
const theme::Color k_paper{255, 255, 255, 255};
const theme::Color k_ink{0x20, 0x20, 0x60, 255};

// Each line right-aligned, as a right-to-left layout puts it.
RgbaImage draw_rtl_lines() {
  // Declared before the shaper built on it, so it is destroyed after it.
  FaceCache faces;
  Shaper shaper(faces);
  LayoutCache layouts;
  GlyphAtlas atlas({.page_width = 256, .page_height = 256, .max_pages = 2, .padding = 1});
  // Noto Sans has neither script: both lines come from the fallback faces.
  FontChain chain = chain_of(faces, "Noto Sans", {"ar", "he"});
  RgbaImage image(360, 110, k_paper);
  float baseline = 40;
  for (const std::string_view text : {k_arabic, k_hebrew}) {
    auto line = layouts.get(shaper, chain, 28, Direction::rtl, text);
    EXPECT_TRUE(line) << text;
    if (!line)
      continue;
    // The pen starts one line width left of the margin: in a 360-pixel picture a line with an
    // advance of 100 starts at 360 - 16 - 100 = 244 and ends at 344.
    EXPECT_TRUE(draw_line(image, atlas, **line, float(image.width) - 16 - (*line)->advance, baseline, k_ink));
    // The baselines fall at 40 and 90, which lets the test split the picture at row 55.
    baseline += 50;
  }
  return image;
}

// How far right the ink reaches on rows [top, bottom).
int rightmost_ink(const RgbaImage& image, int top, int bottom) {
  // Stays -1 for a band without ink, so a line that was not drawn fails the margin check. Faint
  // smoothed edges count as ink.
  int right = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != k_paper)
        right = std::max(right, x);
  return right;
}

TEST(TextScreenshot, ArabicAndHebrewLinesDrawRightToLeft) {
  const RgbaImage image = draw_rtl_lines();
  // Both lines end at the right margin.
  EXPECT_NEAR(rightmost_ink(image, 0, 55), image.width - 16, 3);
  // The expected edge is 344. The tolerance of 3 allows for the gap between a glyph's ink and its
  // advance.
  EXPECT_NEAR(rightmost_ink(image, 55, 110), image.width - 16, 3);

  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / "text_rtl_lines.png";
  fs::create_directories(out.parent_path());
  // Written before the comparison, so the picture is there to look at when that fails.
  ASSERT_TRUE(write_png(out, image));
  std::printf("screenshot: %s\n", out.c_str());

  const fs::path reference = fs::path(TOV_TESTS_DIR) / "app" / "text" / "text_rtl_lines.png";
  // Setting the variable to any value, even an empty one, replaces the reference. The comparison
  // below then reads back the picture just written.
  if (std::getenv("TOV_WRITE_REFERENCE") != nullptr) {
    ASSERT_TRUE(write_png(reference, image));
  }
  const auto expected = read_png(reference);
  ASSERT_TRUE(expected) << reference << ": " << error_text(expected.error());
  const auto difference = max_channel_difference(image, *expected);
  ASSERT_TRUE(difference) << "the reference has another size";
  // Room for a FreeType or HarfBuzz update smoothing an edge differently.
  EXPECT_LE(*difference, 48);
}

class PngFiles : public testing::Test {
protected:
  void SetUp() override {
    folder = fs::path(TOV_BUILD_DIR) / "test-output" / "png";
    fs::create_directories(folder);
  }
  fs::path folder;
};

TEST_F(PngFiles, KeepPremultipliedColoursThroughAFile) {
  RgbaImage image(3, 2, theme::Color{0, 0, 0, 0});
  image.at(0, 0) = {255, 0, 0, 255};
  // PNG stores colours without premultiplied alpha, so writing divides and reading multiplies
  // again: 64 * 255 / 128 rounds to 128, and 128 * 128 / 255 rounds back to 64. That rounding is
  // why a difference of 1 is allowed below.
  image.at(1, 0) = {0, 64, 0, 128}; // half-transparent green, premultiplied
  image.at(2, 1) = {10, 20, 30, 40};
  const fs::path path = folder / "round_trip.png";
  ASSERT_TRUE(write_png(path, image));
  const auto back = read_png(path);
  ASSERT_TRUE(back);
  // No value means the sizes differ; 255 stands in for it and fails the check.
  EXPECT_LE(max_channel_difference(image, *back).value_or(255), 1);
  EXPECT_EQ(back->at(0, 1), (theme::Color{0, 0, 0, 0}));
}

TEST_F(PngFiles, RefuseOversizedOrDamagedPicturesBeforeDecoding) {
  const fs::path wide = folder / "wide.png";
  // Only the width is over the limit here, and only the height in the next picture, so each limit
  // is tested alone.
  ASSERT_TRUE(write_png(wide, RgbaImage(64, 2, k_paper)));
  EXPECT_EQ(read_png(wide, {.max_width = 32, .max_height = 32}).error(), TextError::image_too_large);
  const fs::path tall = folder / "tall.png";
  ASSERT_TRUE(write_png(tall, RgbaImage(2, 64, k_paper)));
  EXPECT_EQ(read_png(tall, {.max_width = 32, .max_height = 32}).error(), TextError::image_too_large);
  // The limits are inclusive: a height of exactly 64 passes.
  EXPECT_TRUE(read_png(tall, {.max_width = 64, .max_height = 64}));

  const fs::path damaged = folder / "damaged.png";
  {
    std::FILE* f = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Starts with the real PNG signature, so the reader has to notice the damage in what follows
    // it.
    std::fputs("\x89PNG\r\n\x1a\nnot really", f);
    std::fclose(f);
  }
  EXPECT_EQ(read_png(damaged).error(), TextError::image_unreadable);
  EXPECT_EQ(read_png(folder / "missing.png").error(), TextError::image_unreadable);
  EXPECT_EQ(write_png(folder / "empty.png", RgbaImage{}).error(), TextError::image_unwritable);
  // The refused write must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(folder / "empty.png"));
}

} // namespace
} // namespace tov::text
