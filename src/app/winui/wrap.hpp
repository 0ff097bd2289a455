#pragma once
// Explanatory paragraphs broken into lines by our own rules, which serve
// languages that separate words with spaces and those that do not (Chinese,
// Japanese, Thai): words move whole; a run wider than the column breaks
// between graphemes, at the last space when inside a Latin word, and never
// puts closing punctuation at a line's start. Also the balanced split of a
// short title into two lines, and sentences with inline "{name}" fields.
//
// Threads: the UI thread (measuring uses its fonts); the `_by` forms any.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/model/typed_text.hpp"
#include "app/winui/text.hpp"

namespace tov::winui {

using Measure = std::function<float(std::string_view)>;

bool is_cjk_char(char32_t c);

// Lines of `text` in `width`, measured by `measure`.
std::vector<std::string> wrap_words_by(const Measure& measure, std::string_view text, float width);
// In the dialog font.
std::vector<std::string> wrap_words(std::string_view text, float width);

// Wraps to right - x and paints each line as a caption, `step` apart; gives
// the number of lines. Outside English a translator's line breaks inside a
// paragraph are joined first (blank lines between paragraphs stay); in
// English too when one of the lines is wider than the column.
int paragraph(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour, float right,
              float step);

// The text, or its narrowest split into two lines.
std::vector<std::string> two_line_split_by(const Measure& measure, std::string_view text, float width);
std::vector<std::string> two_line_split(Font font, std::string_view text, float width);

// A translated sentence with up to two inline fields, as trimmed text pieces
// and fields, line by line.
using TextPiece = model::TextRun;
std::vector<std::vector<TextPiece>> placeholder_lines(std::string_view text,
                                                      std::span<const std::string_view> names);

} // namespace tov::winui
