#pragma once
// The order in which a line's runs are drawn: ICU's bidi algorithm over the
// line with the paragraph direction of the language, giving the runs of one
// direction from left to right on the screen. Offsets count UTF-16 units,
// the unit both ICU and HarfBuzz take. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/error.hpp"

namespace tov::text {

enum class Direction : std::uint8_t { ltr, rtl };

// A run of one direction: [begin, end) in logical order inside the line.
struct VisualRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  Direction direction = Direction::ltr;
  friend bool operator==(const VisualRun&, const VisualRun&) = default;
};

// The paragraph direction of text in a language of the language table:
// right to left for the languages written so ("fa", "he", "ur-PK").
Direction paragraph_direction(std::string_view language_code);

// Invalid UTF-8 is an error rather than replacement characters: a line shown
// to the user comes from our own catalogs or from a name already checked.
std::expected<std::u16string, TextError> to_utf16(std::string_view utf8);

// The runs in visual order, leftmost first.
std::expected<std::vector<VisualRun>, TextError> visual_runs(std::u16string_view line, Direction paragraph);

} // namespace tov::text
