/*
 * Breaks text into display lines and converts between caret places and horizontal positions on
 * them. wrap_lines makes ranges that together cover the text except its line feeds; the other
 * functions take those ranges and, for positions, the same advances. Nothing is kept between
 * calls, so the lines must be made again when text, advances or width change.
 */
#include "app/winui/wrapped_lines.hpp"

#include <algorithm>

namespace tov::winui {

std::vector<WrappedLine> wrap_lines(std::span<const ImWchar> chars, std::span<const float> advances,
                                    float width) {
  std::vector<WrappedLine> lines;
  const int n = static_cast<int>(std::min(chars.size(), advances.size()));
  int begin = 0;
  int after_space = -1; // where the line may break: after the last space seen
  float x = 0;
  for (int i = 0; i < n; ++i) {
    const ImWchar c = chars[static_cast<std::size_t>(i)];
    if (c == '\n') {
      lines.push_back({begin, i, false});
      begin = i + 1;
      after_space = -1;
      x = 0;
      continue;
    }
    const float w = advances[static_cast<std::size_t>(i)];
    if (c == ' ') {
      // Spaces hang past the edge; the line may break after them.
      x += w;
      after_space = i + 1;
      continue;
    }
    while (x + w > width && i > begin) {
      if (after_space > begin) {
        lines.push_back({begin, after_space, true});
        begin = after_space;
        x = 0;
        for (int k = begin; k < i; ++k)
          x += advances[static_cast<std::size_t>(k)];
      } else {
        lines.push_back({begin, i, true});
        begin = i;
        x = 0;
      }
      after_space = -1;
    }
    x += w;
  }
  // Runs even when nothing is left: empty text gives one empty line, and a final line feed gives
  // an empty line after it.
  lines.push_back({begin, n, false});
  return lines;
}

std::size_t wrapped_line_of(std::span<const WrappedLine> lines, WrappedCaret caret) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].begin <= caret.caret)
      at = i;
  // The place after a soft line's last character is that line's end too.
  if (caret.at_line_end && at > 0 && lines[at].begin == caret.caret && lines[at - 1].soft)
    return at - 1;
  return at;
}

float wrapped_caret_x(const WrappedLine& line, std::span<const float> advances, int caret) {
  float x = 0;
  const int to = std::min({caret, line.end, static_cast<int>(advances.size())});
  for (int k = line.begin; k < to; ++k)
    x += advances[static_cast<std::size_t>(k)];
  return x;
}

// The middle of a character decides: with a first advance of 10, x = 4 lands before it and x = 5
// after it.
WrappedCaret wrapped_caret_at(const WrappedLine& line, std::span<const float> advances, float x) {
  float left = 0;
  for (int k = line.begin; k < line.end && k < static_cast<int>(advances.size()); ++k) {
    const float w = advances[static_cast<std::size_t>(k)];
    if (x < left + w / 2)
      return {k, false};
    left += w;
  }
  // On a soft line this place is also the next line's begin; the flag makes wrapped_line_of choose
  // this line.
  return {line.end, line.soft};
}

} // namespace tov::winui
