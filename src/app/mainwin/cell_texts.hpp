#pragma once
// The list's cell texts as laid out last frame, kept by download and
// column: a cell whose text, room and font are as before is painted from
// its layout (and its cut, when it did not fit) without measuring it again.
// Most cells stay the same from frame to frame; a changed one is laid out
// anew. Bounded: forgotten whole when it grows past a few pages of rows.
//
// Threads: the UI thread, as the list it serves.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/winui/text.hpp"

namespace tov::main_window {

class CellTexts {
public:
  struct Cell {
    winui::LaidText laid; // the text as painted: whole, or cut to the room
    bool fits = true;     // the whole text fits the room
  };

  // The cell of column `column` of download `id` with this text and room.
  const Cell& get(std::uint64_t id, std::uint64_t column, winui::Font font, std::string_view text,
                  float room);
  std::size_t size() const { return cells_.size(); }

private:
  struct Entry {
    std::string text, family;
    float room = 0, size = 0;
    std::uint64_t generation = 0;
    text::Direction direction = text::Direction::ltr;
    Cell cell;
  };
  static constexpr std::size_t k_bound = 8192;
  std::unordered_map<std::uint64_t, Entry> cells_;
};

} // namespace tov::main_window
