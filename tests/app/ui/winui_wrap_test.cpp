// Word wrapping and two-line splits with a measure of known widths: one
// point per character, two per CJK character.
#include <gtest/gtest.h>

#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/language.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

float cells(std::string_view text) {
  float w = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    w += is_cjk_char(c) ? 2 : 1;
    i += n;
  }
  return w;
}

using Lines = std::vector<std::string>;

// A text in a width and the lines it must give.
struct Case {
  const char* name;
  std::string_view text;
  float width;
  Lines want;
};

TEST(WinuiWrap, WrapsWordsAndBreaksRunsThatCannotFit) {
  const Case cases[] = {
      {"third word to line 2", "one two three", 8, {"one two", "three"}},
      {"author's breaks kept", "a\n\nb\r\nc", 10, {"a", "", "b", "c"}},
      {"only white space", "   ", 10, {""}},
      {"file name broken at the last grapheme that fits",
       "abcdefghijklmnop",
       6,
       {"abcdef", "ghijkl", "mnop"}},
      {"inside a Latin word: at its last space", "see abcdefgh", 6, {"see", "abcdef", "gh"}},
      {"Japanese broken between graphemes, 。 kept with its character",
       "日本語です。はい",
       10,
       {"日本語で", "す。はい"}},
      {"first grapheme wider than the line stays whole", "日 x", 1, {"日", "x"}},
      {"combining mark stays with its letter", "e\u0301e\u0301e\u0301", 4, {"e\u0301e\u0301", "e\u0301"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wrap_words_by(cells, c.text, c.width), c.want) << c.name;
}

TEST(WinuiWrap, TwoLineSplitPicksTheNarrowestForm) {
  const Case cases[] = {
      {"fits", "Short title", 20, {"Short title"}},
      {"three words: the wider line narrowest",
       "Download options dialog",
       12,
       {"Download", "options dialog"}},
      {"a tie keeps the earlier split", "aa bb cc", 5, {"aa", "bb cc"}},
      {"hyphenated name splits after a hyphen", "alpha-beta-gamma", 10, {"alpha-", "beta-gamma"}},
      {"no allowed split", "abcdefgh", 4, {"abcdefgh"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(two_line_split_by(cells, c.text, c.width), c.want) << c.name;
}

TEST(WinuiWrap, PlaceholderLinesCutAtKnownFields) {
  const std::string_view names[] = {"name"};
  const auto lines = placeholder_lines("Save {name} now\nKeep {other} here\n{name}", names);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], (std::vector<TextPiece>{{TextPiece::Kind::text, "Save"},
                                              {TextPiece::Kind::placeholder, "name"},
                                              {TextPiece::Kind::text, "now"}}));
  EXPECT_EQ(lines[1], (std::vector<TextPiece>{{TextPiece::Kind::text, "Keep {other} here"}}));
  EXPECT_EQ(lines[2], (std::vector<TextPiece>{{TextPiece::Kind::placeholder, "name"}}));
}

// Painted paragraphs: English keeps the author's line breaks while its
// lines fit, another language joins a paragraph's lines and wraps them
// again; the blank line between paragraphs stays in both.
class WinuiParagraph : public InputFrame {
protected:
  ~WinuiParagraph() override { i18n::activate_language(i18n::english_index); }

  // In English, or in another language (the pseudo-translation's).
  enum class Language { english, other };
  int painted(Language language, std::string_view text, float right) {
    i18n::activate_language(language == Language::english ? i18n::english_index : i18n::pseudo_index);
    EXPECT_EQ(i18n::current_language_code() == "en", language == Language::english);
    int lines = 0;
    body = [&] { lines = paragraph(*ImGui::GetWindowDrawList(), 10, 20, text, {0, 0, 0, 255}, right, 14); };
    frame();
    return lines;
  }
};

TEST_F(WinuiParagraph, EnglishKeepsItsLineBreaksOtherLanguagesJoinThem) {
  const std::string_view text = "Short line\nsecond part\n\nNext paragraph";
  EXPECT_EQ(painted(Language::english, text, 1000), 4);
  EXPECT_EQ(painted(Language::other, text, 1000), 3) << "joined into one line, the blank line kept";
}

// An English text whose designed line is wider than its column (a wider
// font, a larger size) is joined as another language's is: a break kept
// after a wrapped line would leave a short line and grow the paragraph past
// the room its window keeps for it.
TEST_F(WinuiParagraph, EnglishLineWiderThanTheColumnIsJoinedAndWrapped) {
  const std::string_view first = "A first line that is much too long for its narrow column";
  const std::string text = std::string(first) + "\nend";
  const float right = 10 + layout_text(dialog_font(), "A first line that");
  const auto joined = int(wrap_words(std::string(first) + " end", right - 10).size());
  ASSERT_LT(joined, int(wrap_words(first, right - 10).size()) + 1) << "the case must tell the two apart";
  EXPECT_EQ(painted(Language::english, text, right), joined);
  EXPECT_EQ(painted(Language::other, text, right), joined);
}

} // namespace
} // namespace tov::winui
