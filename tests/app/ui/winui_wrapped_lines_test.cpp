// The multi-line box's shown lines: where they break, where the caret
// shows, and where a point on a line puts it. Every character is 1 point
// wide here, a line feed none.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/winui/wrapped_lines.hpp"

namespace tov::winui {
namespace {

// Makes one ImWchar from each byte, so the texts here must be ASCII: a multi-byte character would
// become several entries.
std::vector<ImWchar> chars_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Gives one width per byte, so index i means the same character here, in chars_of and in the text.
std::vector<float> widths_of(std::string_view text) {
  std::vector<float> out;
  for (const char c : text)
    out.push_back(c == '\n' ? 0.0F : 1.0F);
  return out;
}

// The lines as the texts they show, a soft line's end marked "|".
std::vector<std::string> shown(std::string_view text, float width) {
  // Begin and end are indices into the text, end exclusive. A line feed belongs to neither line
  // beside it: "aa\n" gives "aa" and an empty last line.
  std::vector<std::string> out;
  for (const WrappedLine& line : wrap_lines(chars_of(text), widths_of(text), width))
    out.push_back(std::string(text.substr(std::size_t(line.begin), std::size_t(line.end - line.begin))) +
                  (line.soft ? "|" : ""));
  return out;
}

TEST(WinuiWrappedLines, BreakAfterTheLastSpaceThatFitsAndInsideAWordLongerThanTheLine) {
  // At width 8, "aaa bbb " fills the line exactly and the break falls at index 8. Spaces may run
  // over: "aaaa" and its four spaces stay on one line of width 4. A line takes at least one
  // character, even at width 0.5.
  const struct {
    const char* name;
    std::string_view text;
    float width;
    std::vector<std::string> want;
  } cases[] = {
      {"empty", "", 10, {""}},
      {"fits", "abc def", 10, {"abc def"}},
      {"exactly the width", "abcdefghij", 10, {"abcdefghij"}},
      {"by words", "aaa bbb ccc ddd", 8, {"aaa bbb |", "ccc ddd"}},
      {"spaces hang past the edge", "aaaa    bbbb", 4, {"aaaa    |", "bbbb"}},
      {"a word longer than the line", "abcdefghijk", 4, {"abcd|", "efgh|", "ijk"}},
      {"a long word after a short one", "ab cdefghij", 4, {"ab |", "cdef|", "ghij"}},
      {"line feeds stay", "aa\nbb cc dd\n\nee", 5, {"aa", "bb cc |", "dd", "", "ee"}},
      {"a line feed at the end", "aa\n", 5, {"aa", ""}},
      {"narrower than a character", "abc", 0.5F, {"a|", "b|", "c"}},
      {"types list", "00* 3DM 3DS 3GP", 8, {"00* 3DM |", "3DS 3GP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.text, c.width), c.want);
  }
}

TEST(WinuiWrappedLines, TheCaretShowsOnItsLineAndAPointPutsItThere) {
  const std::string_view text = "aaa bbb ccc";
  const std::vector<float> widths = widths_of(text);
  // Width 5 has room for "aaa b", but the break goes back to the last space, giving the ranges
  // 0-4, 4-8 and 8-11.
  const std::vector<WrappedLine> lines = wrap_lines(chars_of(text), widths, 5);
  ASSERT_EQ(lines.size(), 3U); // "aaa ", "bbb ", "ccc"
  const struct {
    const char* name;
    WrappedCaret caret;
    std::size_t line;
    float x;
  } carets[] = {
      {"the start", {0, false}, 0, 0},
      {"inside the first line", {2, false}, 0, 2},
      {"a soft line's end is the next line's start", {4, false}, 1, 0},
      {"unless shown at the line's end", {4, true}, 0, 4},
      {"the text's end", {11, false}, 2, 3},
      {"at the end of the last line it stays there", {11, true}, 2, 3},
  };
  for (const auto& c : carets) {
    SCOPED_TRACE(c.name);
    const std::size_t at = wrapped_line_of(lines, c.caret);
    EXPECT_EQ(at, c.line);
    EXPECT_FLOAT_EQ(wrapped_caret_x(lines[at], widths, c.caret.caret), c.x);
  }
  const struct {
    const char* name;
    std::size_t line;
    float x;
    int caret;
    bool at_line_end;
  } points[] = {
      {"left of the line", 1, -5, 4, false},          {"on a character's first half", 1, 1.4F, 5, false},
      {"on its second half", 1, 1.6F, 6, false},      {"past a soft line's end", 1, 30, 8, true},
      {"past the last line's end", 2, 30, 11, false},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.name);
    const WrappedCaret got = wrapped_caret_at(lines[p.line], widths, p.x);
    EXPECT_EQ(got.caret, p.caret);
    EXPECT_EQ(got.at_line_end, p.at_line_end);
    EXPECT_EQ(wrapped_line_of(lines, got), p.line);
  }
}

} // namespace
} // namespace tov::winui
