// The editors' font: characters are added as they first appear, each once,
// at the advances the widgets measure them with; the glyph page stays one
// page however much is typed, and the sizes kept are few.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/utf8.h>

#include "app/host/editor_font.hpp"
#include "app/host/fonts.hpp"
#include "app/host/wide_chars.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/record.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/text.hpp"

namespace tov::winui {
namespace {

std::string utf8(char32_t c) {
  char bytes[4];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, 4, UChar32(c), error);
  return error ? std::string() : std::string(bytes, std::size_t(length));
}

TEST(EditorFonts, CharactersAreAddedOnceAtTheWidgetsAdvances) {
  EditorFonts fonts;
  ImFont* font = fonts.get(dialog_font(), 1);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(ImWchar('*')), nullptr) << "the password mask is always there";
  const std::size_t before = fonts.atlas().glyph_count();
  EXPECT_EQ(font->FindGlyphNoFallback(ImWchar(U'П')), nullptr);

  const std::u32string sample = U"Grüße Привет Ελλάδα שלום مرحبا 中文日本語";
  std::string text;
  for (const char32_t c : sample)
    text += utf8(c);
  EXPECT_TRUE(fonts.cover(*font, text));
  EXPECT_FALSE(fonts.cover(*font, text)) << "nothing is added twice";
  std::u32string distinct;
  for (const char32_t c : sample)
    if (c != U' ' && distinct.find(c) == std::u32string::npos)
      distinct += c;
  EXPECT_EQ(fonts.atlas().glyph_count(), before + distinct.size());
  for (const char32_t c : distinct) {
    SCOPED_TRACE(utf8(c));
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(c));
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->Visible);
    EXPECT_FLOAT_EQ(glyph->AdvanceX, std::round(layout_text(dialog_font(), utf8(c))));
  }
  // Characters past the toolkit's 16-bit range show its replacement glyph.
  EXPECT_FALSE(fonts.cover(*font, utf8(U'\U0001F600')));
  EXPECT_NE(font->FindGlyphNoFallback(ImWchar(0xFFFD)), nullptr);

  // Keys typed in a frame arrive as the toolkit's characters.
  const ImWchar typed[] = {ImWchar(U'ж'), ImWchar(U'ж'), ImWchar('\n')};
  EXPECT_TRUE(fonts.cover(*font, typed, 3));
  EXPECT_NE(font->FindGlyphNoFallback(ImWchar(U'ж')), nullptr);

  // The figure for the default page with this sample.
  std::printf("editor page: %d x %d (%zu KiB of coverage, %zu KiB as a texture), %zu glyphs\n",
              fonts.atlas().page_width(), fonts.atlas().page_height(),
              std::size_t(fonts.atlas().page_width()) * std::size_t(fonts.atlas().page_height()) / 1024,
              std::size_t(fonts.atlas().page_width()) * std::size_t(fonts.atlas().page_height()) * 4 / 1024,
              fonts.atlas().glyph_count());
}

// Two editors may pick the same stand-in for different characters past
// U+FFFF: in each the stand-in is drawn as that editor's original.
TEST(EditorFonts, AStandInIsDrawnAsItsOriginal) {
  ImGuiContext* context = ImGui::CreateContext();
  EditorFonts fonts;
  ImFont* font = fonts.get(dialog_font(), 1);
  ASSERT_NE(font, nullptr);
  const std::string stand_in = utf8(0xE000);
  std::vector<float> advances;
  for (const char32_t original : {U'\U0001F600', U'\U0001D400', U'\U0001F600'}) {
    SCOPED_TRACE(utf8(original));
    std::string text = utf8(original);
    WideCharsScope wide(ImHashStr(text.c_str()), text);
    ASSERT_EQ(text, stand_in) << "a fresh editor takes the area's first character";
    (void)fonts.cover(*font, text);
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(0xE000));
    ASSERT_NE(glyph, nullptr);
    EXPECT_FLOAT_EQ(glyph->AdvanceX, std::round(layout_text(dialog_font(), utf8(original))));
    advances.push_back(glyph->AdvanceX);
  }
  EXPECT_NE(advances[0], advances[1]) << "the two originals are told apart";
  ImGui::DestroyContext(context);
}

TEST(EditorFonts, ThePageStaysOneWhateverIsTyped) {
  EditorFonts fonts({256, 256, 1, 1});
  ImFont* font = fonts.get(dialog_font(), 1);
  ASSERT_NE(font, nullptr);
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c)
    many += utf8(c);
  (void)fonts.cover(*font, many);
  EXPECT_EQ(fonts.atlas().page_count(), 1U);
  EXPECT_GT(fonts.atlas().evictions(), 0U) << "the page was emptied to make room";
  EXPECT_LT(fonts.atlas().glyph_count(), 3000U);
  // After starting over the font still has what the toolkit needs, and the
  // last characters added are on the page.
  for (const ImWchar c : {ImWchar('?'), ImWchar('*'), ImWchar(0x4E00 + 2999)})
    EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << int(c);
  const ImVec2 white = font->ContainerAtlas->TexUvWhitePixel;
  EXPECT_GT(white.x, 0);
  EXPECT_LT(white.x, 1);

  // Typing goes on after it.
  EXPECT_TRUE(fonts.cover(*font, "Привет"));
  EXPECT_NE(font->FindGlyphNoFallback(ImWchar(U'П')), nullptr);
}

// A new language or theme may give the family other faces: what was drawn
// from the old ones is dropped and drawn again as it shows.
TEST(EditorFonts, ARebuildOfTheWidgetsFontsRefillsTheEditorFont) {
  EditorFonts fonts;
  ImFont* font = fonts.get(dialog_font(), 1);
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(fonts.cover(*font, "Привет"));
  EXPECT_EQ(fonts.get(dialog_font(), 1), font);
  EXPECT_NE(font->FindGlyphNoFallback(ImWchar(U'П')), nullptr) << "kept while the fonts stay";
  winui::fonts().install(winui::fonts().definitions());
  EXPECT_EQ(fonts.get(dialog_font(), 1), font);
  EXPECT_EQ(font->FindGlyphNoFallback(ImWchar(U'П')), nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(ImWchar('*')), nullptr);
  EXPECT_TRUE(fonts.cover(*font, "Привет")) << "drawn again from the new faces";
}

TEST(EditorFonts, FewSizesAreKept) {
  EditorFonts fonts;
  ImFont* first = fonts.get({dialog_font().family, 11}, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fonts.get({dialog_font().family, 11}, 1), first) << "one font per size and density";
  EXPECT_NE(fonts.get({dialog_font().family, 11}, 2), first);
  for (int size = 8; size < 20; ++size)
    ASSERT_NE(fonts.get({dialog_font().family, float(size)}, 1), nullptr);
  EXPECT_LE(fonts.font_count(), 4U);
  // A font drawn twice as dense has its glyphs at twice the pixels, in the
  // same points.
  ImFont* dense = fonts.get({dialog_font().family, 12}, 2);
  ImFont* plain = fonts.get({dialog_font().family, 12}, 1);
  EXPECT_FLOAT_EQ(dense->FontSize, plain->FontSize);
  EXPECT_NEAR(dense->FindGlyph(ImWchar('?'))->AdvanceX, plain->FindGlyph(ImWchar('?'))->AdvanceX, 0.5F);
}

// A multi-line box's rows are a line of the face that draws the letters, in
// every look and at every density: the letters lie inside their row, and
// the rows are no taller than a line of that face (the design look's first
// face, an Arabic one, made them twice as tall). One-line boxes keep the
// family's rows, as the widgets' own lines.
TEST(EditorFonts, MultiLineRowsAreALineOfTheLettersFace) {
  struct Case {
    const char* theme;
    float scale;
  };
  for (const Case& c : {Case{"classic", 1}, Case{"classic", 1.25F}, Case{"classic", 2}, Case{"oressa", 1},
                        Case{"oressa", 1.25F}, Case{"oressa", 2}}) {
    SCOPED_TRACE(std::string(c.theme) + " at " + std::to_string(c.scale));
    theme::install_theme(*theme::builtin_theme(c.theme));
    (void)apply_fonts();
    EditorFonts editor;
    const Font font = dialog_font();
    ImFont* many = editor.get(font, c.scale, EditorRows::letters);
    ImFont* one = editor.get(font, c.scale, EditorRows::family);
    ASSERT_NE(many, nullptr);
    ASSERT_NE(one, nullptr);
    const float size = std::max(1.0F, std::round(font.size));
    auto x = fonts().layout(font.family, size, text::Direction::ltr, "x");
    ASSERT_TRUE(x && !(*x)->glyphs.empty());
    const text::LineMetrics letters = (*x)->faces[(*x)->glyphs.front().face]->metrics(size);
    EXPECT_LE(many->FontSize, std::ceil(letters.ascent) + std::ceil(letters.descent) + 1);
    EXPECT_GE(many->FontSize, std::ceil(letters.line_height));
    EXPECT_EQ(one->FontSize, layout_text_dir(font, "x").line_height) << "one-line boxes as before";
    const std::string sample = "AÉgjpqy|(0)_";
    ASSERT_TRUE(editor.cover(*many, sample));
    for (const char ch : std::string("Agjpqy|(0)_")) {
      SCOPED_TRACE(std::string(1, ch));
      const ImFontGlyph* glyph = many->FindGlyphNoFallback(ImWchar(ch));
      ASSERT_NE(glyph, nullptr);
      EXPECT_GE(glyph->Y0, -0.5F) << "above its row";
      EXPECT_LE(glyph->Y1, many->FontSize + 0.5F) << "below its row";
    }
  }
  theme::install_theme(theme::classic_theme());
  (void)apply_fonts();
}

} // namespace
} // namespace tov::winui
