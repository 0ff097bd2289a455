// Lines laid out through bidi, script runs, font fallback and HarfBuzz.

#include "app/text/shaper.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/text/layout_cache.hpp"
#include "text_support.hpp"

namespace tov::text {
namespace {

class Shaping : public testing::Test {
protected:
  FaceCache cache;
  Shaper shaper{cache};
};

std::vector<std::uint32_t> glyph_ids(const LineLayout& line) {
  std::vector<std::uint32_t> ids;
  for (const PlacedGlyph& g : line.glyphs)
    ids.push_back(g.glyph);
  return ids;
}

TEST_F(Shaping, ArabicLettersTakeTheirJoinedForms) {
  FontChain chain = chain_of(cache, "Noto Sans Arabic");
  // Each letter alone is shaped in its isolated form; inside the word the
  // joining forms replace them.
  const std::string_view word = "بيت";
  const LineLayout joined = shaped(shaper, chain, word, Direction::rtl);
  std::vector<std::uint32_t> isolated;
  for (const std::string_view letter : {"ب", "ي", "ت"})
    isolated.push_back(shaped(shaper, chain, letter, Direction::rtl).glyphs.at(0).glyph);
  std::ranges::reverse(isolated); // drawn right to left
  ASSERT_EQ(joined.glyphs.size(), isolated.size());
  EXPECT_NE(glyph_ids(joined), isolated);
  // The first letter (seen rightmost) starts a join: its form differs.
  EXPECT_NE(joined.glyphs.back().glyph, isolated.back());
}

TEST_F(Shaping, RightToLeftLinesRunFromTheRight) {
  struct Case {
    std::string_view family;
    std::string_view text;
  };
  for (const Case& c : {Case{"Noto Sans Arabic", k_arabic}, Case{"Noto Sans Hebrew", k_hebrew}}) {
    SCOPED_TRACE(c.family);
    FontChain chain = chain_of(cache, c.family);
    const LineLayout line = shaped(shaper, chain, c.text, Direction::rtl);
    ASSERT_FALSE(line.glyphs.empty());
    // Leftmost glyph from the end of the text, rightmost from its start.
    EXPECT_EQ(line.glyphs.front().cluster, std::ranges::max(line.glyphs, {}, &PlacedGlyph::cluster).cluster);
    EXPECT_EQ(line.glyphs.back().cluster, 0u);
    EXPECT_TRUE(std::ranges::is_sorted(line.glyphs, {}, &PlacedGlyph::x));
    EXPECT_GT(line.advance, 0);
  }
}

// The words of a line in the order they appear from left to right, each glyph
// named by the word its cluster falls in.
std::vector<std::string> words_left_to_right(std::string_view text, const LineLayout& line) {
  const std::u16string utf16 = *to_utf16(text);
  std::vector<std::pair<std::size_t, std::string>> words; // UTF-16 start, word
  std::size_t start = 0;
  std::size_t byte = 0;
  for (std::size_t i = 0; i <= utf16.size(); ++i) {
    if (i == utf16.size() || utf16[i] == u' ') {
      const std::size_t end = text.find(' ', byte);
      words.emplace_back(start, std::string(text.substr(byte, end - byte)));
      byte = end == std::string_view::npos ? text.size() : end + 1;
      start = i + 1;
    }
  }
  std::vector<std::string> seen;
  for (const PlacedGlyph& g : line.glyphs) {
    if (utf16[g.cluster] == u' ')
      continue;
    const auto word =
        std::ranges::find_if(words.rbegin(), words.rend(), [&](auto& w) { return w.first <= g.cluster; });
    if (seen.empty() || seen.back() != word->second)
      seen.push_back(word->second);
  }
  return seen;
}

TEST_F(Shaping, MixedLinesFollowTheBidiOrder) {
  struct Case {
    std::string_view text;
    Direction paragraph;
    std::vector<std::string> left_to_right;
  };
  const Case cases[] = {
      {"Download 3 فایل", Direction::ltr, {"Download", "3", "فایل"}},
      // A number after Latin joins its run; the Persian word goes to the left.
      {"Download 3 فایل", Direction::rtl, {"فایل", "Download", "3"}},
      {"دانلود 3 فایل", Direction::rtl, {"فایل", "3", "دانلود"}},
      {"שלום 42 world", Direction::rtl, {"world", "42", "שלום"}},
  };
  FontChain chain = chain_of(cache, "DejaVu Sans", {"fa", "he"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LineLayout line = shaped(shaper, chain, c.text, c.paragraph);
    EXPECT_EQ(words_left_to_right(c.text, line), c.left_to_right);
    EXPECT_TRUE(std::ranges::is_sorted(line.glyphs, {}, &PlacedGlyph::x));
  }
}

TEST_F(Shaping, MissingScriptsFallBackToNotoFaces) {
  struct Case {
    std::string_view text;
    std::string_view family;
  };
  // DejaVu Serif has neither Arabic nor Hebrew letters.
  FontChain chain = chain_of(cache, "DejaVu Serif");
  for (const Case& c : {Case{"سلام", "Noto Sans Arabic"}, Case{"שלום", "Noto Sans Hebrew"}}) {
    SCOPED_TRACE(c.family);
    const LineLayout line = shaped(shaper, chain, c.text, Direction::rtl);
    ASSERT_FALSE(line.glyphs.empty());
    for (const PlacedGlyph& g : line.glyphs) {
      EXPECT_EQ(family_of(line, g), c.family);
      EXPECT_NE(g.glyph, 0u) << "no glyph drawn as the missing-glyph box";
    }
  }
  // Latin stays with the family asked for, beside the fallback.
  const LineLayout mixed = shaped(shaper, chain, "Tolvane שלום", Direction::ltr);
  EXPECT_EQ(family_of(mixed, mixed.glyphs.front()), "DejaVu Serif");
  EXPECT_EQ(family_of(mixed, mixed.glyphs.back()), "Noto Sans Hebrew");
}

TEST_F(Shaping, ChainsTakeTheScriptFontsOfTheirLanguages) {
  const FontChain chain = chain_of(cache, "DejaVu Serif", {"fa", "he", "xx-unknown"});
  // Named by their languages too, so two chains of a family share no layouts.
  EXPECT_EQ(chain.name, "DejaVu Serif:fa:he:xx-unknown");
  ASSERT_EQ(chain.faces.size(), 3u);
  EXPECT_EQ(chain.faces[0]->file().family, "DejaVu Serif");
  EXPECT_EQ(chain.faces[1]->file().family, "Noto Sans Arabic");
  EXPECT_EQ(chain.faces[2]->file().family, "Noto Sans Hebrew");
}

TEST_F(Shaping, BadInputIsAnError) {
  EXPECT_EQ(make_chain(cache, "No Such Family Tolvane", {}).error(), TextError::font_not_found);
  FontChain chain = chain_of(cache, "DejaVu Sans");
  EXPECT_EQ(shaper.shape_line(chain, 20, Direction::ltr, "bad \xff\xfe bytes").error(), TextError::bad_text);
  for (const float size : {0.0f, 0.5f, -3.0f, std::nanf(""), 1e6f})
    EXPECT_EQ(shaper.shape_line(chain, size, Direction::ltr, "text").error(), TextError::bad_size) << size;
  FontChain none;
  EXPECT_EQ(shaper.shape_line(none, 12, Direction::ltr, "text").error(), TextError::font_not_found);
  const auto empty = shaper.shape_line(chain, 20, Direction::rtl, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->glyphs.empty());
  EXPECT_GT(empty->metrics.line_height, 0);
}

TEST_F(Shaping, CachedLinesAreNotShapedAgain) {
  FontChain chain = chain_of(cache, "DejaVu Sans", {"fa"});
  LayoutCache layouts(2);
  const auto first = layouts.get(shaper, chain, 20, Direction::rtl, "Download 3 فایل");
  ASSERT_TRUE(first);
  const std::size_t shaped_once = shaper.shaped_runs();
  EXPECT_GT(shaped_once, 0u);
  const auto again = layouts.get(shaper, chain, 20, Direction::rtl, "Download 3 فایل");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), first->get());
  EXPECT_EQ(shaper.shaped_runs(), shaped_once);

  // Size and direction are part of the key.
  ASSERT_TRUE(layouts.get(shaper, chain, 21, Direction::rtl, "Download 3 فایل"));
  EXPECT_GT(shaper.shaped_runs(), shaped_once);
  const std::size_t after_size = shaper.shaped_runs();
  ASSERT_TRUE(layouts.get(shaper, chain, 20, Direction::ltr, "Download 3 فایل"));
  EXPECT_GT(shaper.shaped_runs(), after_size);

  // Bounded: the least recently used line was let go and is shaped anew.
  EXPECT_EQ(layouts.size(), 2u);
  const std::size_t before = shaper.shaped_runs();
  const auto evicted = layouts.get(shaper, chain, 20, Direction::rtl, "Download 3 فایل");
  ASSERT_TRUE(evicted);
  EXPECT_GT(shaper.shaped_runs(), before);
  EXPECT_EQ(glyph_ids(**evicted), glyph_ids(**first));
}

} // namespace
} // namespace tov::text
