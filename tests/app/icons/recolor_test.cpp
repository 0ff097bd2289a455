// Recolouring monochrome SVG pictures, choosing a set's entry for a size, the
// paint tints, and the toolbar's built-in glyphs.

#include <gtest/gtest.h>

#include "app/icons/iconset.hpp"
#include "app/icons/raster.hpp"
#include "app/icons/recolor.hpp"
#include "app/icons/registry.hpp"
#include "app/icons/themeicons.hpp"
#include "app/icons/toolbar_glyphs.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"

namespace tov::themeicons {
namespace {

// Follows a picture from its SVG text to what gets painted: neutral colours are rewritten to the
// text colour, a root fill is added where there is none, an entry is chosen for the wanted size,
// and a source comes back with a tint. The choice tests store sets of their own in the shared icon
// cache and read the result from the source's address, which spells out set, size, colour and id.
// The glyph tests install the classic theme first, because the theme in effect is shared by the
// whole program and decides which pictures icon_image returns.
TEST(Recolor, RewritesNeutralColoursOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {R"(<path fill="#2e3436"/>)", R"(<path fill="#abcdef"/>)"},
      {R"(<path fill="#ff0000"/>)", R"(<path fill="#ff0000"/>)"},
      {R"(<path fill="#808080ff"/>)", R"(<path fill="#abcdef"/>)"},
      {R"(<path fill="#abcd"/>)", R"(<path fill="#abcd"/>)"},
      {R"(<path fill="none"/>)", R"(<path fill="none"/>)"},
      {R"(<path style="fill:black;stroke:#777"/>)", R"(<path style="fill:#abcdef;stroke:#abcdef"/>)"},
      {R"(<stop stop-color="white"/>)", R"(<stop stop-color="#abcdef"/>)"},
      {R"(<g color="grey" stroke="currentColor"/>)", R"(<g color="#abcdef" stroke="currentColor"/>)"},
      {R"x(<g fill="url(#a)" stroke="#fff"/>)x", R"x(<g fill="url(#a)" stroke="#abcdef"/>)x"},
      {R"(<g fill="grayish"/>)", R"(<g fill="#abcdefish"/>)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recolor_svg(c.in, "#abcdef"), c.out) << c.in;
}

TEST(Recolor, RootFillOnlyWhenTheRootHasNone) {
  // Any fill on the root counts as one, even none, and leaves the document untouched.
  EXPECT_EQ(with_root_fill(R"(<svg fill="none"><path/></svg>)", "#123456"),
            R"(<svg fill="none"><path/></svg>)");
  // A fill on a child does not count, so the root still gets its own, placed right after the tag
  // name.
  EXPECT_EQ(with_root_fill(R"(<svg width="16"><path fill="x"/></svg>)", "#123456"),
            R"(<svg fill="#123456" width="16"><path fill="x"/></svg>)");
  EXPECT_EQ(with_root_fill("<path/>", "#123456"), "<path/>");
}

// A set of our own under a test name, with SVG or PNG entries at 16 and 24.
class ChoiceTest : public ::testing::Test {
protected:
  // The suffix alone decides the kind of entry: "-symbolic.svg" gives a mono SVG, ".svg" a
  // coloured one and ".png" a PNG entry, though the bytes are the same SVG text each time.
  static void store(const std::string& name, std::string_view ext) {
    IconSet set;
    for (std::uint32_t size : {16u, 24u}) {
      std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) +
                        "\" height=\"" + std::to_string(size) +
                        "\"><rect width=\"9\" height=\"9\" fill=\"#000\"/></svg>";
      add_icon_file(set, std::string("tb-stop") + std::string(ext), size,
                    std::make_shared<const std::vector<std::uint8_t>>(doc.begin(), doc.end()), false);
    }
    // The set is complete before the lock is taken, so the lock covers no more than the store
    // itself.
    auto guard = icon_cache_lock();
    guard->store(name, std::make_shared<const IconSet>(std::move(set)));
  }
  // Reads the chosen size out of the address. For set test-svg the part after the prefix begins
  // "test-svg/16/", and skipping the name and its slash, 9 characters, leaves "16". This works for
  // sizes of two digits, which is all that store creates.
  static std::string size_in(const std::string& set, float px) {
    auto image = icon_source_in(set, "tb-stop", px, theme::k_black, true);
    EXPECT_TRUE(image);
    auto parts = image->source.address.substr(std::string("bytes://tov/icon-set/").size());
    return parts.substr(set.size() + 1, 2);
  }
};

TEST_F(ChoiceTest, SvgServesUpToAQuarterAbovePngOnlyASixteenth) {
  store("test-svg", "-symbolic.svg");
  store("test-png", ".png"); // bytes are SVG; only the format's rule matters here
  // An SVG may be enlarged by a quarter: 16 * 1.25 = 20, so 20 still takes the 16 entry and 21
  // moves on to 24. A PNG may grow by a sixteenth, 16 + 1 = 17, so 18 already needs the 24 entry.
  EXPECT_EQ(size_in("test-svg", 20), "16");
  EXPECT_EQ(size_in("test-svg", 21), "24");
  EXPECT_EQ(size_in("test-png", 17), "16");
  EXPECT_EQ(size_in("test-png", 18), "24");
  // When no entry is large enough, the largest one serves.
  EXPECT_EQ(size_in("test-svg", 100), "24");
  EXPECT_FALSE(icon_source_in("test-svg", "ui-close", 16, theme::k_black, true));
  EXPECT_FALSE(icon_source_in("no-such-set", "tb-stop", 16, theme::k_black, true));
}

TEST_F(ChoiceTest, PaintTintsByKind) {
  store("test-svg", "-symbolic.svg");
  store("test-colour", ".svg");
  // The colour arrives multiplied by its alpha of 128. Dividing that out gives 64 * 255 / 128 =
  // 128, then 64 and 32, hence 804020 in the document and the address. The alpha moves into the
  // tint, so it is applied once, at painting.
  auto mono = icon_source_in("test-svg", "tb-stop", 16, {64, 32, 16, 128}, true);
  EXPECT_EQ(mono->tint, (theme::Color{128, 128, 128, 128}));
  EXPECT_EQ(mono->source.address, "bytes://tov/icon-set/test-svg/16/804020/tb-stop.svg");
  std::string doc(mono->source.bytes->begin(), mono->source.bytes->end());
  EXPECT_NE(doc.find("fill=\"#804020\""), std::string::npos) << doc;
  // A disabled colour picture is not rewritten, so its address says color instead of a hex value.
  // It is faded by the tint alone, 115 of 255 or about 45 percent.
  auto colour = icon_source_in("test-colour", "tb-stop", 16, theme::k_black, false);
  EXPECT_EQ(colour->tint, (theme::Color{115, 115, 115, 115}));
  EXPECT_EQ(colour->source.address, "bytes://tov/icon-set/test-colour/16/color/tb-stop.svg");
  EXPECT_EQ(icon_source_in("test-colour", "tb-stop", 16, theme::k_black, true)->tint, theme::k_white);
}

TEST(ToolbarGlyphs, ClassicThemeDrawsBuiltInGlyphs) {
  theme::install_theme(theme::classic_theme());
  ASSERT_FALSE(theme::current().icon_set);
  IconImage resume = icon_image(2, true);
  ASSERT_EQ(theme::current().icons, 0); // colour mode: each glyph's own gradient
  EXPECT_EQ(resume.source.address, "bytes://tov/toolbar/resume-on-e2e2e2b4b4b4.svg");
  EXPECT_EQ(resume.tint, theme::k_white);
  for (std::size_t i = 0; i < TOOLBAR_GLYPHS.size(); ++i)
    for (bool enabled : {true, false}) {
      IconImage image = icon_image(i, enabled);
      EXPECT_TRUE(image.source.address.starts_with(
          "bytes://tov/toolbar/" + std::string(TOOLBAR_GLYPHS[i].name) + (enabled ? "-on-" : "-off-")))
          << image.source.address;
      // Drawing the source shows that the generated text is a valid document, which the address
      // alone would not.
      auto pixels = icons::render_source(*image.source.bytes, 32, 32);
      ASSERT_TRUE(pixels) << image.source.address;
    }
}

// The options pages' pictures carry on the numbering after the toolbar's;
// a number that names no picture gives the options picture, never a throw.
TEST(ToolbarGlyphs, PagePicturesByNumberAndUnknownNumbersFallBack) {
  theme::install_theme(theme::classic_theme());
  for (std::size_t i = 0; i < PAGE_GLYPHS.size(); ++i) {
    IconImage image = icon_image(k_first_page_glyph + i, true);
    EXPECT_TRUE(
        image.source.address.starts_with("bytes://tov/toolbar/" + std::string(PAGE_GLYPHS[i].name) + "-on-"))
        << image.source.address;
    ASSERT_TRUE(icons::render_source(*image.source.bytes, 32, 32)) << image.source.address;
  }
  // 256 + 2 is there to show that the number is not cut to eight bits: it would become 2 and give
  // the resume picture.
  for (std::size_t unknown : {std::size_t(11), std::size_t(23), std::size_t(256 + 2)})
    EXPECT_TRUE(icon_image(unknown, true).source.address.starts_with("bytes://tov/toolbar/options-on-"))
        << unknown;
}

} // namespace
} // namespace tov::themeicons
