// Text of the widgets without a window: measuring from our own layouts,
// placement, mirroring, access-key underlines, cutting to fit, and the fit
// audit's rules.
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/text.hpp"
#include "winui_frame.hpp"

namespace tov::winui {
namespace {

const theme::Color k_text_ink{10, 20, 30, 255};
constexpr std::string_view k_arabic = "مرحبا بالعالم";

float dialog_text_width(std::string_view text) {
  return layout_text(dialog_font(), text);
}

TEST(WinuiText, TextWidthPadsOnlyWhatTheDesignedWidthCannotHold) {
  const float start = dialog_text_width("Start");
  ASSERT_GT(start, 10);
  struct Case {
    std::string_view text;
    float designed;
    float want;
  };
  const Case cases[] = {
      {"&Start", 75, std::min(75.0F, std::ceil(start + 16))},
      // Ten points wider than the designed width: the text plus 16.
      {"&Start", start - 10, std::ceil(start + 16)},
      // Exactly the designed width less 4 still fits it.
      {"&Start", start + 4, std::min(start + 4, std::ceil(start + 16))},
      {"", 75, 16},
      {"", 10, 10},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_width(c.text, c.designed), c.want) << c.text << " in " << c.designed;
}

TEST(WinuiText, WidestTextAndLabelGapInEnglish) {
  const std::string first = "Same", second = "Same";
  const std::string_view entries[] = {first, second};
  EXPECT_EQ(widest_text(entries).data(), second.data()) << "a tie goes to the later entry";
  const std::string_view three[] = {"OK", "&Cancel", "Apply"};
  EXPECT_EQ(widest_text(three), "&Cancel");
  // English: the designed pair stays even when the label is wider than the gap.
  EXPECT_EQ(after_label_x(10, 20, "A label much wider than ten points"), (std::pair{10.0F, 20.0F}));
}

TEST(WinuiText, LinesAreMeasuredWidestAndArabicIsShapedRightToLeft) {
  EXPECT_EQ(layout_text(dialog_font(), "ab\nabcdef"), dialog_text_width("abcdef"));
  EXPECT_EQ(layout_text(dialog_font(), ""), 0);
  const LaidText laid = layout_text_dir(dialog_font(), "\n");
  EXPECT_EQ(laid.rows.size(), 2U);
  EXPECT_EQ(laid.height, 2 * laid.line_height);

  // Arabic in a left-to-right paragraph is still one right-to-left run: the
  // leftmost glyph comes from the last character.
  const LaidText arabic = layout_text_dir(dialog_font(), k_arabic);
  ASSERT_EQ(arabic.rows.size(), 1U);
  const auto& glyphs = arabic.rows[0]->glyphs;
  ASSERT_GT(glyphs.size(), 5U);
  EXPECT_GT(glyphs.front().cluster, glyphs.back().cluster);
  for (std::size_t i = 1; i < glyphs.size(); ++i)
    EXPECT_GE(glyphs[i].x, glyphs[i - 1].x);
  for (const auto& glyph : glyphs)
    EXPECT_NE(glyph.glyph, 0U) << "a character without a face";
}

TEST(WinuiText, AccessKeySpanCoversItsCharacter) {
  const Font font = dialog_font();
  EXPECT_EQ(access_key_span(font, "Open", 0, 10), (std::pair{10.0F, 10 + dialog_text_width("O") - 1}));
  EXPECT_EQ(
      access_key_span(font, "Open", 2, 10),
      (std::pair{10 + dialog_text_width("Op"), 10 + dialog_text_width("Op") + dialog_text_width("e") - 1}));
  const auto past = access_key_span(font, "Open", 4, 10);
  EXPECT_EQ(past.second, past.first - 1) << "an empty span";
}

// A fake texture per page, so that text reaches the draw lists.
class TextFrame : public Frame {
protected:
  TextFrame() {
    fonts().set_page_textures([](std::size_t page) { return std::uintptr_t(1000 + page); });
  }
  ~TextFrame() override {
    fonts().set_page_textures(nullptr);
    for (std::size_t page = 0; page < fonts().atlas().page_count(); ++page)
      fonts().atlas().set_texture_id(page, 0);
  }
};

TEST_F(TextFrame, PlacementPutsTheFirstBaselineOneBelowY) {
  Rect placed, empty;
  LaidText laid;
  std::size_t textured = 0;
  frame([&](ImDrawList& painter) {
    laid = layout_text_dir(dialog_font(), "Placed");
    const int commands = painter.CmdBuffer.Size;
    placed = place_text(painter, 10.4F, 20, laid, k_text_ink);
    empty = place_text(painter, 10, 20.4F, layout_text_dir(dialog_font(), ""), k_text_ink);
    for (int i = commands - 1; i < painter.CmdBuffer.Size; ++i)
      if (painter.CmdBuffer[i].TextureId == reinterpret_cast<ImTextureID>(std::uintptr_t(1000)))
        textured += painter.CmdBuffer[i].ElemCount / 6;
  });
  EXPECT_EQ(placed, (Rect{10, 21 - laid.ascent, 10 + laid.width, 21 - laid.ascent + laid.height}));
  EXPECT_EQ(empty, (Rect{10, 21, 10, 21}));
  EXPECT_EQ(textured, 6U) << "one quad per glyph, drawn from the atlas page";
}

TEST_F(TextFrame, PaintTextMirrorsTheWholeLine) {
  Rect plain, mirrored;
  frame([&](ImDrawList& painter) {
    plain = paint_text(painter, dialog_font(), 20, 30, "Mirrored line", k_text_ink);
    auto mirror = push_mirror(true, 0, 600);
    mirrored = paint_text(painter, dialog_font(), 20, 30, "Mirrored line", k_text_ink);
  });
  EXPECT_EQ(plain.left, 20);
  EXPECT_EQ(mirrored.left, std::round(600 - (20 + plain.width())));
  EXPECT_EQ(mirrored.width(), plain.width());
}

TEST_F(TextFrame, CaptionNamesTheControlAfterItOnce) {
  std::optional<std::string> named, again, far;
  frame([&](ImDrawList& painter) {
    const Rect label = caption(painter, 10, 20, "  Save &to:  ", k_text_ink);
    named = take_caption_label({label.right + 4, label.top, label.right + 100, label.bottom});
    again = take_caption_label({label.right + 4, label.top, label.right + 100, label.bottom});
    caption(painter, 10, 20, std::string(81, 'x'), k_text_ink); // too long to name anything
    far = take_caption_label({label.right + 4, label.top, label.right + 100, label.bottom});
  });
  EXPECT_EQ(named, "Save to");
  EXPECT_EQ(again, std::nullopt);
  EXPECT_EQ(far, std::nullopt);
}

TEST(WinuiFit, ElideKeepsTheLongestPrefixThatFits) {
  const Font font = dialog_font();
  const std::string text = "A rather long file name.iso";
  const float whole = dialog_text_width(text);
  EXPECT_EQ(elide_to_width(font, text, whole), text) << "a text that fits exactly is not cut";
  EXPECT_EQ(elide_to_width(font, text, dialog_text_width("...") - 1), "...");
  EXPECT_EQ(elide_to_width(font, text, dialog_text_width("...") + 1), "...");
  EXPECT_EQ(elide_to_width(font, "", 0), "");
  const std::string cut = elide_to_width(font, text, whole / 2);
  ASSERT_TRUE(cut.ends_with("..."));
  const std::size_t kept = cut.size() - 3;
  EXPECT_LE(dialog_text_width(cut), whole / 2);
  EXPECT_GT(dialog_text_width(text.substr(0, kept + 1) + "..."), whole / 2) << "one more character would fit";
  // Never inside a character.
  const std::string greek = elide_to_width(font, "αβγδεζηθικλμ", dialog_text_width("αβγδ..."));
  EXPECT_EQ(greek, "αβγδ...");
}

TEST(WinuiFit, ElideMiddleKeepsTwoFifthsFromTheStart) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(elide_middle_candidate(text, 10), "abcd...uvwxyz");
  EXPECT_EQ(elide_middle_candidate(text, 1), "...z");
  EXPECT_EQ(elide_middle_candidate(text, 0), "...");
  const std::string cut = elide_middle(dialog_font(), text, dialog_text_width("abcd...uvwxyz"));
  EXPECT_EQ(cut, "abcd...uvwxyz");
}

// Cuts are remembered between frames: one made for another font, room,
// text or kind of cut is never handed back for this one.
TEST(WinuiFit, ARememberedCutIsOnlyReusedForTheSameCut) {
  const Font small = dialog_font();
  const Font large{small.family, small.size * 2};
  const std::string text = "A rather long file name.iso";
  const float room = dialog_text_width(text) / 2;
  // The longest prefix that fits, found without any cutting call.
  const auto expected = [](Font font, std::string_view whole, float width) {
    std::string best = "...";
    for (std::size_t n = 1; n <= whole.size(); ++n) {
      std::string candidate = std::string(whole.substr(0, n)) + "...";
      if (layout_text(font, candidate) <= width)
        best = std::move(candidate);
    }
    return best;
  };
  struct Call {
    Font font;
    std::string text;
    float width;
  };
  const Call calls[] = {
      {small, text, room},         {large, text, room},       {small, text, room},
      {small, text, room * 1.25F}, {small, text + "x", room}, {large, text, room * 1.5F},
  };
  for (int round = 0; round < 2; ++round)
    for (const Call& call : calls) {
      SCOPED_TRACE(testing::Message() << "size " << call.font.size << ", room " << call.width << ", "
                                      << call.text << ", round " << round);
      EXPECT_EQ(elide_to_width(call.font, call.text, call.width), expected(call.font, call.text, call.width));
    }
  // The middle cut of the same text and room is its own.
  EXPECT_EQ(elide_to_width(small, "abcdefghijklmnopqrstuvwxyz", dialog_text_width("abcd...uvwxyz")),
            expected(small, "abcdefghijklmnopqrstuvwxyz", dialog_text_width("abcd...uvwxyz")));
  EXPECT_EQ(elide_middle(small, "abcdefghijklmnopqrstuvwxyz", dialog_text_width("abcd...uvwxyz")),
            "abcd...uvwxyz");
}

TEST_F(TextFrame, LabelsMoveBeforeTheyAreCut) {
  const std::string text = "Label of some width";
  const float w = dialog_text_width(text);
  LabelRect fitted, moved, cut, right, none;
  frame([&](ImDrawList& painter) {
    fitted = caption_fitted(painter, 10, 20, text, k_text_ink, 10 + w + 5, 0);
    // Fits between the limits, not after x: moved left, not cut.
    moved = caption_fitted(painter, 100, 20, text, k_text_ink, 100 + w, 0);
    cut = caption_fitted(painter, 100, 20, text, k_text_ink, 100 + w, 96);
    right = label_right(painter, 200, 40, text, k_text_ink, 0);
    none = label_fit(painter, 50, 60, text, k_text_ink, 40);
  });
  EXPECT_EQ(fitted.rect.left, 10);
  EXPECT_FALSE(fitted.cut);
  EXPECT_FALSE(moved.cut);
  EXPECT_EQ(moved.rect.left, std::round(100 + w - 5 - w));
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.rect.left, 96);
  EXPECT_LE(cut.rect.right, 100 + w - 5);
  EXPECT_EQ(right.rect.left, std::round(201 - w));
  EXPECT_FALSE(right.cut);
  EXPECT_TRUE(none.cut);
  EXPECT_EQ(none.rect.width(), dialog_text_width("..."));
}

TEST(WinuiFitAudit, ReportsClippedAndOverlappingTextsOnce) {
  FitAuditor audit;
  int window = 0, tooltip = 0;
  const Rect clip{0, 0, 100, 100};
  const auto note = [&](std::string_view text, Rect placed, const void* layer = nullptr, int pass = 1,
                        const void* on = nullptr) {
    return audit.note({"de", on ? on : &window, pass, layer ? layer : &window, clip, placed, text});
  };
  EXPECT_TRUE(note("one left", {-1, 0, 50, 10}).empty());
  EXPECT_EQ(note("clipped\ntwice", {-1.5F, 20, 50, 30}),
            std::vector<std::string>{"de\t-2..50 in 0..100\tclipped / twice\n"});
  EXPECT_TRUE(note("clipped\ntwice", {-1.5F, 80, 50, 90}, nullptr, 2).empty()) << "reported once per run";

  EXPECT_TRUE(note("first", {10, 40, 40, 50}, nullptr, 3).empty());
  EXPECT_TRUE(note("first", {10, 40, 40, 50}, nullptr, 3).empty()) << "the same text twice is no overlap";
  EXPECT_TRUE(note("on a tooltip", {37, 44, 70, 54}, &tooltip, 3).empty()) << "another layer";
  EXPECT_EQ(note("second", {37, 44, 70, 54}, nullptr, 3),
            std::vector<std::string>{"de\toverlap\tfirst | second\n"});
  EXPECT_TRUE(note("second", {37, 44, 70, 54}, nullptr, 3).empty());
  EXPECT_TRUE(note("third", {37, 44, 70, 54}, nullptr, 3, &tooltip).empty()) << "another window";
  // Two points across is not an overlap.
  EXPECT_TRUE(note("fourth", {38, 40, 60, 50}, nullptr, 4).empty());
  EXPECT_TRUE(note("fifth", {58, 40, 80, 50}, nullptr, 4).empty());
  // Lines 14 points apart, 17 tall, the second cut by the clip's bottom to
  // the 3 points it shares with the leading of the first: a scrolled area's
  // last line, no overlap; half a line's height down over it is one.
  EXPECT_TRUE(note("a line", {10, 83, 60, 100}, nullptr, 5).empty());
  EXPECT_TRUE(note("the next line", {10, 97, 60, 114}, nullptr, 5).empty());
  EXPECT_EQ(note("a line over it", {10, 91, 60, 108}, nullptr, 5),
            std::vector<std::string>{"de\toverlap\ta line | a line over it\n"});
}

// A text taller than its area by more than half a line, and a text across
// the edge of a box (a field, a button bar) of its layer, drawn before the
// box or after it, are reported; a line cut at a scrolled area's edge
// (its bottom, or a side of one that scrolls sideways), a text inside a box
// and one beside it are not.
TEST(WinuiFitAudit, ReportsTextsTallerThanTheirAreaAndAcrossABoxsEdge) {
  struct Case {
    const char* name;
    Rect clip;
    Rect placed;
    const char* text;
    std::optional<Rect> box; // drawn before the text, or after it
    bool box_after = false;
    const char* want;
    bool scrolls_sideways = false;
  } cases[] = {
      {"five lines in a one-line row",
       {0, 306, 300, 318},
       {10, 312, 250, 612},
       "a\nb\nc\nd\ne",
       {},
       false,
       "de\ty 312..612 in 306..318\ta / b / c / d / e\n"},
      {"a line cut by a scrolled area's bottom",
       {0, 0, 300, 100},
       {10, 90, 60, 107},
       "cut line",
       {},
       false,
       ""},
      {"a line a little taller than its row", {0, 0, 300, 14}, {10, 0, 60, 17}, "tall line", {}, false, ""},
      {"one line in a third of its height",
       {0, 0, 300, 6},
       {10, 0, 60, 17},
       "sliver",
       {},
       false,
       "de\ty 0..17 in 0..6\tsliver\n"},
      {"inside a field", {0, 0, 300, 100}, {14, 22, 90, 36}, "in the box", Rect{10, 20, 200, 40}, false, ""},
      {"beside a field, touching it",
       {0, 0, 300, 100},
       {0, 22, 11, 36},
       "label",
       Rect{10, 20, 200, 40},
       false,
       ""},
      {"a caption whose leading reaches into the field below",
       {0, 0, 300, 100},
       {14, 8, 190, 22},
       "caption",
       Rect{10, 19, 200, 60},
       false,
       ""},
      {"a paragraph's line over a box's top",
       {0, 0, 300, 100},
       {14, 12, 190, 26},
       "third line",
       Rect{10, 20, 200, 60},
       false,
       "de\tacross a box's edge at 10,20..200,60\tthird line\n"},
      {"a row half under a button bar drawn first",
       {0, 0, 300, 100},
       {14, 80, 190, 94},
       "last row",
       Rect{0, 88, 300, 100},
       false,
       "de\tacross a box's edge at 0,88..300,100\tlast row\n"},
      {"the same, the bar drawn after the row",
       {0, 0, 300, 100},
       {14, 80, 190, 94},
       "last row",
       Rect{0, 88, 300, 100},
       true,
       "de\tacross a box's edge at 0,88..300,100\tlast row\n"},
      {"a column title cut by a sideways-scrolled list's right edge",
       {222, 0, 817, 100},
       {786, 4, 819, 18},
       "Peers",
       {},
       false,
       "",
       true},
      {"a cell cut by a sideways-scrolled list's left edge",
       {222, 0, 817, 100},
       {200, 24, 260, 38},
       "cell",
       {},
       false,
       "",
       true},
      {"the same title where the area does not scroll sideways",
       {222, 0, 817, 100},
       {786, 4, 819, 18},
       "Peers",
       {},
       false,
       "de\t786..819 in 222..817\tPeers\n"},
      {"a text wider than the sideways-scrolled area",
       {222, 0, 817, 100},
       {200, 4, 830, 18},
       "wide",
       {},
       false,
       "de\t200..830 in 222..817\twide\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitAuditor audit;
    int window = 0;
    std::string lines;
    const auto add = [&](const std::vector<std::string>& got) {
      for (const std::string& line : got)
        lines += line;
    };
    if (c.box && !c.box_after)
      add(audit.box({"de", &window, 1, &window, c.clip, *c.box, {}}));
    add(audit.note({"de", &window, 1, &window, c.clip, c.placed, c.text, false, c.scrolls_sideways}));
    if (c.box && c.box_after)
      add(audit.box({"de", &window, 1, &window, c.clip, *c.box, {}}));
    EXPECT_EQ(lines, c.want);
  }
  // A box of another layer, or of another pass, is no obstacle.
  FitAuditor audit;
  int window = 0, tooltip = 0;
  const Rect clip{0, 0, 300, 100};
  EXPECT_TRUE(audit.box({"de", &window, 1, &tooltip, clip, {10, 20, 200, 60}, {}}).empty());
  EXPECT_TRUE(audit.note({"de", &window, 1, &window, clip, {14, 12, 190, 26}, "over"}).empty());
  EXPECT_TRUE(audit.box({"de", &window, 2, &window, clip, {10, 20, 200, 60}, {}}).empty());
}

// A line below a separator that begins within its span and runs past its
// end is reported, whether the separator is painted before the line or
// after it (a right-to-left page's lines begin at the right end); a line
// within the span, one beside the separator, one that begins before a
// caption's line, one headed by a nearer separator that it fits, one of
// another layer, and one of another band (in a box the line is not in, or
// outside a box the line is in: a field's text, the window's button bar
// below a page, the buttons under a page's frame) are not.
TEST(WinuiFitAudit, ReportsTextsRunningPastTheEndOfTheSeparatorAbove) {
  struct Case {
    const char* name;
    Rect placed;
    std::vector<Rect> separators;
    bool separators_after;
    const char* want;
    bool right_to_left = false;
    std::vector<Rect> boxes = {};
  } cases[] = {
      {"a label within the span", {20, 30, 180, 44}, {{10, 20, 200, 22}}, false, ""},
      {"a label past the right end",
       {20, 30, 230, 44},
       {{10, 20, 200, 22}},
       false,
       "de\tpast a separator's end at 10,20..200,22\tthe label\n"},
      {"the same, the separator painted after it",
       {20, 30, 230, 44},
       {{10, 20, 200, 22}},
       true,
       "de\tpast a separator's end at 10,20..200,22\tthe label\n"},
      {"a right-to-left label past the left end",
       {-20, 30, 190, 44},
       {{10, 20, 200, 22}},
       false,
       "de\tpast a separator's end at 10,20..200,22\tthe label\n",
       true},
      {"a right-to-left label within the span", {20, 30, 190, 44}, {{10, 20, 200, 22}}, false, "", true},
      {"a label that begins before the line after a caption",
       {0, 30, 190, 44},
       {{60, 20, 200, 22}},
       false,
       ""},
      {"the caption on the separator's line", {20, 14, 230, 28}, {{10, 20, 200, 22}}, false, ""},
      {"a label of the next column", {210, 30, 290, 44}, {{10, 20, 200, 22}}, false, ""},
      {"a nearer separator it fits", {20, 60, 280, 74}, {{10, 20, 200, 22}, {10, 50, 290, 52}}, false, ""},
      {"a nearer separator it runs past",
       {20, 60, 280, 74},
       {{10, 20, 290, 22}, {10, 50, 200, 52}},
       true,
       "de\tpast a separator's end at 10,50..200,52\tthe label\n"},
      {"a button in the bar below the page",
       {150, 80, 230, 94},
       {{10, 20, 200, 22}},
       false,
       "",
       false,
       {{0, 75, 300, 100}}},
      {"the same, the separator painted after it",
       {150, 80, 230, 94},
       {{10, 20, 200, 22}},
       true,
       "",
       false,
       {{0, 75, 300, 100}}},
      {"a button under the frame that holds the line",
       {150, 80, 230, 94},
       {{10, 20, 200, 22}},
       false,
       "",
       false,
       {{0, 10, 205, 70}}},
      {"a field's own text", {20, 30, 230, 44}, {{10, 20, 200, 22}}, false, "", false, {{15, 28, 235, 46}}},
      {"a label in the frame that holds the line",
       {20, 30, 230, 44},
       {{10, 20, 200, 22}},
       false,
       "de\tpast a separator's end at 10,20..200,22\tthe label\n",
       false,
       {{0, 10, 260, 70}}},
  };
  const Rect clip{-50, 0, 300, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitAuditor audit;
    int window = 0;
    std::string lines;
    const auto add = [&](const std::vector<std::string>& got) {
      for (const std::string& line : got)
        lines += line;
    };
    const auto separators = [&] {
      for (const Rect& line : c.separators)
        add(audit.separator({"de", &window, 1, &window, clip, line, {}, c.right_to_left}));
    };
    for (const Rect& box : c.boxes)
      add(audit.box({"de", &window, 1, &window, clip, box, {}}));
    if (!c.separators_after)
      separators();
    add(audit.note({"de", &window, 1, &window, clip, c.placed, "the label"}));
    if (c.separators_after)
      separators();
    EXPECT_EQ(lines, c.want);
  }
  FitAuditor audit;
  int window = 0, tooltip = 0;
  EXPECT_TRUE(audit.separator({"de", &window, 1, &tooltip, clip, {10, 20, 200, 22}, {}}).empty());
  EXPECT_TRUE(audit.note({"de", &window, 1, &window, clip, {20, 30, 230, 44}, "over"}).empty())
      << "a separator of another layer";
  FitAuditor later;
  EXPECT_TRUE(later.separator({"de", &window, 1, &window, clip, {10, 20, 200, 22}, {}}).empty());
  EXPECT_TRUE(later.note({"de", &window, 2, &window, clip, {20, 30, 230, 44}, "later"}).empty())
      << "a separator of an earlier pass";
}

// A chip lies inside its cell: one across any of the cell's four edges is
// reported once.
TEST(WinuiFitAudit, ReportsAChipOutsideItsCell) {
  const Rect cell{100, 40, 160, 64};
  struct Case {
    const char* name;
    Rect chip;
    bool reported;
  } cases[] = {
      {"inside", {105, 42, 150, 58}, false},        {"filling the cell", {100, 40, 160, 64}, false},
      {"past the right", {105, 42, 163, 58}, true}, {"before the left", {98, 42, 150, 58}, true},
      {"above the top", {105, 36, 150, 58}, true},  {"a circle below the bottom", {105, 42, 150, 90}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitAuditor audit;
    int window = 0;
    const std::vector<std::string> lines =
        audit.chip({"de", &window, 1, &window, {0, 0, 300, 100}, c.chip, "Web"}, cell);
    EXPECT_EQ(lines.size(), c.reported ? 1U : 0U);
    if (c.reported) {
      EXPECT_NE(lines[0].find("\tchip "), std::string::npos) << lines[0];
      EXPECT_TRUE(lines[0].ends_with("outside its cell 100,40..160,64\tWeb\n")) << lines[0];
      EXPECT_TRUE(audit.chip({"de", &window, 2, &window, {0, 0, 300, 100}, c.chip, "Web"}, cell).empty())
          << "reported once per run";
    }
  }
}

TEST(WinuiFitAudit, ReportsShortenedTextsWithTheWholeTextAndMarksTheAllowedOnes) {
  FitAuditor audit;
  int window = 0;
  const Rect clip{0, 0, 300, 100};
  // Each text in a pass of its own: no two overlap.
  int pass = 0;
  const auto note = [&](std::string_view text) {
    return audit.note({"en", &window, ++pass, &window, clip, {10, 10, 90, 20}, text});
  };
  audit.shortened("Default max. conn...", "Default max. connections number:");
  audit.shortened("https://downloads.exa...", "https://downloads.example.com/a/long/address");
  audit.shortened("Whole", "Whole");
  EXPECT_TRUE(note("Whole").empty()) << "a text that was not cut";
  EXPECT_TRUE(note("Default max. connections number:").empty()) << "the whole text painted";
  EXPECT_EQ(note("Default max. conn..."),
            std::vector<std::string>{"en\tshortened\tDefault max. connections number:\n"});
  EXPECT_TRUE(note("Default max. conn...").empty()) << "reported once per run";
  EXPECT_EQ(note("https://downloads.exa..."),
            std::vector<std::string>{
                "en\tshortened\thttps://downloads.example.com/a/long/address\tallowed: a long address\n"});
  // The same cut of another text is that text's.
  audit.shortened("Default max. conn...", "Default max. connections per server:");
  EXPECT_EQ(note("Default max. conn..."),
            std::vector<std::string>{"en\tshortened\tDefault max. connections per server:\n"});
}

TEST(WinuiFitAudit, AllowsCutsOnlyOfTheTextsInItsTable) {
  EXPECT_EQ(allowed_cut("https://example.com/file.zip"), "a long address");
  EXPECT_TRUE(allowed_cut("/home/user/Downloads/Compressed"));
  // A sentence that tells why something failed is read whole: wrapped, never cut.
  EXPECT_FALSE(allowed_cut("Updates could not be checked: cannot connect to the server (timed out)"));
  EXPECT_FALSE(allowed_cut("The update couldn't be installed: Permission denied"));
  EXPECT_FALSE(allowed_cut("The update is ready to install"));
  EXPECT_FALSE(allowed_cut("Use proxy/socks from a browser's request"));
  EXPECT_FALSE(allowed_cut("a-very-long-file-name-that-goes-on.bin"))
      << "a file name is allowed by its place";
  EXPECT_FALSE(allowed_cut(""));
}

// A user's file name may be cut in a list cell or a field of fixed width,
// whatever the name; the same name cut anywhere else is reported.
TEST(WinuiFitAudit, AllowsCutsByThePlaceTheyWereCutAt) {
  FitAuditor audit;
  int window = 0;
  int pass = 0;
  const auto note = [&](std::string_view text) {
    return audit.note({"en", &window, ++pass, &window, {0, 0, 300, 100}, {10, 10, 90, 20}, text});
  };
  EXPECT_EQ(current_cut_place(), CutPlace::anywhere);
  {
    const CutsAt in_list(CutPlace::list_column);
    {
      const CutsAt in_field(CutPlace::file_name_field);
      EXPECT_EQ(current_cut_place(), CutPlace::file_name_field);
    }
    EXPECT_EQ(current_cut_place(), CutPlace::list_column) << "the outer place again";
  }
  EXPECT_EQ(current_cut_place(), CutPlace::anywhere);

  audit.shortened("holiday-pictures-2024...", "holiday-pictures-2024-summer.zip", CutPlace::list_column);
  EXPECT_EQ(
      note("holiday-pictures-2024..."),
      std::vector<std::string>{"en\tshortened\tholiday-pictures-2024-summer.zip\tallowed: a cell of the "
                               "download list, whose columns the user sizes\n"});
  audit.shortened("report-for-the-boa...", "report-for-the-board.pdf", CutPlace::file_name_field);
  EXPECT_EQ(note("report-for-the-boa..."),
            std::vector<std::string>{"en\tshortened\treport-for-the-board.pdf\tallowed: a user's file name "
                                     "in a field of fixed width\n"});
  audit.shortened("minutes-of-the-me...", "minutes-of-the-meeting.pdf");
  EXPECT_EQ(note("minutes-of-the-me..."),
            std::vector<std::string>{"en\tshortened\tminutes-of-the-meeting.pdf\n"});
}

} // namespace
} // namespace tov::winui
