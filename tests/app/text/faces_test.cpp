// Faces opened once, a bounded cache of them, and the direction a language's
// lines take.

#include "app/text/faces.hpp"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "app/text/bidi.hpp"
#include "app/text/raster.hpp"

namespace tov::text {
namespace {

// A missing family is recorded as a failure under its name, and an empty FontFile is returned.
// EXPECT is used because gtest's ASSERT macros can't return from a function that yields a value.
FontFile file_of(std::string_view family) {
  auto file = find_family(family);
  EXPECT_TRUE(file) << family;
  return file.value_or(FontFile{});
}

TEST(FaceCache, KeepsAFewFacesAndLetsTheOldestGo) {
  FaceCache cache(2);
  // Held to the end of the test. While this handle keeps the first face alive, a reopened one
  // can't share its address, so comparing pointers below tells the two apart.
  const auto sans = cache.load(file_of("DejaVu Sans"));
  ASSERT_TRUE(sans);
  EXPECT_EQ(cache.load(file_of("DejaVu Sans"))->get(), sans->get()); // opened once
  ASSERT_TRUE(cache.load(file_of("DejaVu Serif")));
  ASSERT_TRUE(cache.load(file_of("Noto Sans Hebrew")));
  // Three families were loaded into a cache of two, so DejaVu Sans, used least recently, is gone.
  EXPECT_EQ(cache.size(), 2u);
  // Let go by the cache, the face still draws for whoever holds it.
  EXPECT_NE(cache.load(file_of("DejaVu Sans"))->get(), sans->get());
  EXPECT_TRUE((*sans)->has_char(U'a'));
  const auto bitmap = rasterize(**sans, 36, 16); // some glyph of DejaVu Sans
  ASSERT_TRUE(bitmap);
  EXPECT_GT(bitmap->width, 0);
  // One coverage byte per pixel, with no padding between rows.
  EXPECT_EQ(bitmap->coverage.size(), std::size_t(bitmap->width) * std::size_t(bitmap->height));
  EXPECT_EQ(rasterize(**sans, 36, 0).error(), TextError::raster_failed);
  EXPECT_FALSE((*sans)->has_char(U'\u0915')); // Devanagari
  EXPECT_GT((*sans)->metrics(20).line_height, (*sans)->metrics(10).line_height);
}

TEST(ClassicGlyphMask, InkedGlyphsAreAliasedAndBlanksGiveNone) {
  FaceCache cache(1);
  const auto sans = cache.load(file_of("DejaVu Sans"));
  ASSERT_TRUE(sans);
  const auto mask = classic_glyph_mask(**sans, 36, 13.4F);
  ASSERT_TRUE(mask);
  EXPECT_GT(mask->width, 0u);
  // Here top counts downwards from the baseline, so ink above it starts at a negative row.
  EXPECT_LT(mask->top, 0); // the glyph stands on the baseline
  ASSERT_EQ(mask->pixels.size(), std::size_t(mask->width) * mask->height);
  // Each pixel is either all zero bits or all one bits, with no grey between. A blank mask would
  // pass this too, so the next check asks for some ink.
  EXPECT_TRUE(std::ranges::all_of(mask->pixels, [](std::uint32_t p) { return p == 0 || p == 0xFFFFFFFFU; }));
  EXPECT_TRUE(std::ranges::any_of(mask->pixels, [](std::uint32_t p) { return p != 0; }));
  // The space's glyph, a size below a pixel and one past the face's glyphs.
  EXPECT_FALSE(classic_glyph_mask(**sans, 3, 13));
  EXPECT_FALSE(classic_glyph_mask(**sans, 36, 0.2F));
  EXPECT_FALSE(classic_glyph_mask(**sans, 65535, 13));
}

TEST(FaceCache, RefusesFilesThatAreNoFonts) {
  const auto folder = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / "faces";
  std::filesystem::create_directories(folder);
  const auto text = folder / "not-a-font.ttf";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // cache tries to load it.
  std::ofstream(text) << "plain text, not a font";
  FaceCache cache;
  EXPECT_EQ(cache.load({text, 0, "Nothing"}).error(), TextError::font_unreadable);
  EXPECT_EQ(cache.load({folder / "missing.ttf", 0, "Nothing"}).error(), TextError::font_unreadable);
  // The path is a real font here, so the refusal comes from the number 5 beside it.
  EXPECT_EQ(cache.load({file_of("DejaVu Sans").path, 5, "DejaVu Sans"}).error(), TextError::font_unreadable);
  // A failed load leaves no entry behind, so it can't push a good face out.
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ParagraphDirection, FollowsTheLanguage) {
  struct Case {
    std::string_view code;
    Direction direction;
  };
  // The list covers four right-to-left languages, a code with a region part, and Japanese, whose
  // lines run left to right here.
  for (const Case& c : {Case{"en", Direction::ltr}, Case{"fa", Direction::rtl}, Case{"he", Direction::rtl},
                        Case{"ar", Direction::rtl}, Case{"ur", Direction::rtl}, Case{"pt-br", Direction::ltr},
                        Case{"ja", Direction::ltr}})
    EXPECT_EQ(paragraph_direction(c.code), c.direction) << c.code;
}

} // namespace
} // namespace tov::text
