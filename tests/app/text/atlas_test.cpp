// The glyph atlas: packing, new pages, reuse of the oldest page, and the
// rectangles the window layer uploads.

#include "app/text/atlas.hpp"

#include <gtest/gtest.h>

namespace tov::text {
namespace {

// A solid glyph whose coverage bytes all hold value, so a test can recognise its pixels in the
// page. left is fixed at 1 and top equals the height, which lets a test see both carried into the
// slot.
GlyphBitmap square(int side, std::uint8_t value) {
  GlyphBitmap b;
  b.width = side;
  b.height = side;
  b.left = 1;
  b.top = side;
  b.coverage.assign(std::size_t(side) * std::size_t(side), value);
  return b;
}

// Treats slots as half-open rectangles, so neighbours may touch: x 0 with width 10 against x 10
// gives 10 < 10, which is no overlap. Slots on different pages can't overlap.
bool overlap(const AtlasSlot& a, const AtlasSlot& b) {
  return a.page == b.page && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

TEST(GlyphAtlas, PacksGlyphsApartAndCopiesTheirPixels) {
  GlyphAtlas atlas({.page_width = 64, .page_height = 64, .max_pages = 1, .padding = 1});
  std::vector<AtlasSlot> slots;
  for (std::uint32_t g = 0; g < 12; ++g) {
    // Sides cycle through 10, 11 and 12, so rows hold unequal glyphs. Values start at 1 because 0
    // is what an unused pixel holds.
    auto slot = atlas.insert({1, g, 16}, square(10 + int(g % 3), std::uint8_t(g + 1)));
    ASSERT_TRUE(slot) << g;
    slots.push_back(*slot);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    for (std::size_t j = i + 1; j < slots.size(); ++j)
      EXPECT_FALSE(overlap(slots[i], slots[j])) << i << " and " << j;
    const AtlasSlot& s = slots[i];
    // The first and last pixels of each slot are compared, which catches a shifted copy or a wrong
    // row stride. The 64 is the page width and must change with it.
    EXPECT_EQ(atlas.pixels(0)[std::size_t(s.y) * 64 + std::size_t(s.x)], std::uint8_t(i + 1));
    EXPECT_EQ(atlas.pixels(0)[std::size_t(s.y + s.height - 1) * 64 + std::size_t(s.x + s.width - 1)],
              std::uint8_t(i + 1));
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(s.top, s.height);
  }
  EXPECT_EQ(atlas.glyph_count(), 12u);
  // Found again without packing again.
  EXPECT_EQ(atlas.find({1, 3, 16}), slots[3]);
  // The key alone decides: the larger bitmap of 99s is ignored and the slot already held comes
  // back.
  EXPECT_EQ(atlas.insert({1, 3, 16}, square(30, 99)), slots[3]);
  EXPECT_FALSE(atlas.find({1, 3, 17}));
  EXPECT_FALSE(atlas.find({2, 3, 16}));
}

TEST(GlyphAtlas, ReportsTheChangedRectangleOnce) {
  GlyphAtlas atlas({.page_width = 64, .page_height = 64, .max_pages = 1, .padding = 1});
  const AtlasSlot a = *atlas.insert({1, 1, 12}, square(8, 255));
  const AtlasSlot b = *atlas.insert({1, 2, 12}, square(8, 255));
  // Two inserts before one take merge into a single bounding rectangle. Its right and bottom edges
  // are exclusive, hence b.x + 8.
  EXPECT_EQ(atlas.take_dirty(0), (DirtyRect{a.x, a.y, b.x + 8, b.y + 8}));
  EXPECT_FALSE(atlas.take_dirty(0));
  const AtlasSlot c = *atlas.insert({1, 3, 12}, square(4, 255));
  EXPECT_EQ(atlas.take_dirty(0), (DirtyRect{c.x, c.y, c.x + 4, c.y + 4}));
  // An empty glyph (a space) takes a slot but changes no pixel.
  ASSERT_TRUE(atlas.insert({1, 4, 12}, GlyphBitmap{}));
  EXPECT_FALSE(atlas.take_dirty(0));
}

TEST(GlyphAtlas, AddsPagesWhenFullThenReusesTheOldest) {
  // Without padding, two 16-pixel glyphs span the 32-pixel side exactly.
  GlyphAtlas atlas({.page_width = 32, .page_height = 32, .max_pages = 2, .padding = 0});
  // Four 16-pixel glyphs fill a page.
  for (std::uint32_t g = 0; g < 4; ++g)
    ASSERT_EQ(atlas.insert({1, g, 16}, square(16, 1))->page, 0u);
  const AtlasSlot next = *atlas.insert({1, 4, 16}, square(16, 2));
  EXPECT_EQ(next.page, 1u);
  EXPECT_EQ(atlas.page_count(), 2u);
  atlas.set_texture_id(1, 77);
  EXPECT_EQ(atlas.texture_id(1), 77u);
  for (std::uint32_t g = 5; g < 8; ++g)
    ASSERT_EQ(atlas.insert({1, g, 16}, square(16, 2))->page, 1u);
  (void)atlas.take_dirty(0);
  (void)atlas.take_dirty(1);

  // Page 1 was drawn from last; page 0 is the one let go.
  ASSERT_TRUE(atlas.find({1, 6, 16}));
  // Both pages now hold four glyphs and max_pages is 2, so this insert has to empty a page.
  const AtlasSlot again = *atlas.insert({1, 100, 16}, square(16, 3));
  EXPECT_EQ(again.page, 0u);
  EXPECT_EQ(atlas.evictions(), 1u);
  EXPECT_EQ(atlas.page_count(), 2u);
  for (std::uint32_t g = 0; g < 4; ++g)
    EXPECT_FALSE(atlas.find({1, g, 16})) << g;
  EXPECT_TRUE(atlas.find({1, 6, 16}));
  // Four glyphs remain on page 1, plus the new one.
  EXPECT_EQ(atlas.glyph_count(), 5u);
  // The whole page goes up again, with the old pixels cleared.
  EXPECT_EQ(atlas.take_dirty(0), (DirtyRect{0, 0, 32, 32}));
  // This corner belonged to one of the four old glyphs; the new one covers a single quarter of the
  // page.
  EXPECT_EQ(atlas.pixels(0)[31 * 32 + 31], 0);
  EXPECT_EQ(atlas.texture_id(1), 77u);
}

TEST(GlyphAtlas, RefusesWhatCannotFit) {
  GlyphAtlas atlas({.page_width = 16, .page_height = 16, .max_pages = 1, .padding = 1});
  // 15 is below the page side of 16, but the padding has to fit as well.
  EXPECT_EQ(atlas.insert({1, 1, 40}, square(15, 1)).error(), TextError::glyph_too_large);
  GlyphBitmap short_pixels = square(4, 1);
  // Leaves 15 bytes for a 4 by 4 bitmap, a mismatch reported with the same error as an oversized
  // glyph.
  short_pixels.coverage.pop_back();
  EXPECT_EQ(atlas.insert({1, 2, 40}, short_pixels).error(), TextError::glyph_too_large);
  EXPECT_EQ(atlas.glyph_count(), 0u);
}

} // namespace
} // namespace tov::text
