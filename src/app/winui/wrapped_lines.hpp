#pragma once
// How the multi-line box breaks its text into the lines it shows: at its
// line feeds, and where a line would run past the box's width, after the
// last space that fits (the spaces stay at the end of their line, past the
// edge if need be) or, in a word longer than the line, before the first
// character that does not fit. The box keeps its text as typed; these
// lines are only how it is seen, and where the caret, a click and the
// line keys land on it.
//
// Positions count the editor's characters (16-bit units), as its caret
// does. Threads: any.

#include <cstddef>
#include <span>
#include <vector>

#include <imgui.h>

namespace tov::winui {

struct WrappedLine {
  int begin = 0;     // the first character shown on the line
  int end = 0;       // past its last: the line feed's place, or the next line's begin
  bool soft = false; // broken at the width: the next line goes on the same text line
  bool operator==(const WrappedLine&) const = default;
};

// `advances[i]` is the width of `chars[i]`; a line holds at least one
// character, so that a width smaller than a character still shows all.
std::vector<WrappedLine> wrap_lines(std::span<const ImWchar> chars, std::span<const float> advances,
                                    float width);

// A caret at the place `caret`, shown at the end of the line above when
// `at_line_end` (a soft line's end and the next line's start are one place).
struct WrappedCaret {
  int caret = 0;
  bool at_line_end = false;
};

// The line the caret shows on.
std::size_t wrapped_line_of(std::span<const WrappedLine> lines, WrappedCaret caret);

// The caret's distance from its line's left end.
float wrapped_caret_x(const WrappedLine& line, std::span<const float> advances, int caret);

// The caret nearest to `x` on `line` (a point left of it: its begin; right
// of it: its end, shown at that end).
WrappedCaret wrapped_caret_at(const WrappedLine& line, std::span<const float> advances, float x);

} // namespace tov::winui
