/*
 * Keeps each cell's finished layout and hands it back while its text, room, font, font generation
 * and reading direction are unchanged; otherwise the entry is laid out again and overwritten in
 * place.
 */
#include "app/mainwin/cell_texts.hpp"

#include "app/host/fonts.hpp"
#include "app/winui/fit.hpp"

namespace tov::main_window {

const CellTexts::Cell& CellTexts::get(std::uint64_t id, std::uint64_t column, winui::Font font,
                                      std::string_view text, float room) {
  // Keys are distinct only while column stays below 64: id 1 with column 64 would give 128, the
  // key of id 2 with column 0.
  const std::uint64_t key = id * 64 + column;
  const std::uint64_t generation = winui::fonts().generation();
  const text::Direction direction = winui::reading_direction();
  if (auto at = cells_.find(key); at != cells_.end()) {
    const Entry& e = at->second;
    if (e.room == room && e.size == font.size && e.generation == generation && e.direction == direction &&
        e.text == text && e.family == font.family)
      return e.cell;
  } else if (cells_.size() >= k_bound) {
    // This ends the life of cells handed out earlier, so a returned reference must not be kept
    // across another get.
    cells_.clear();
  }
  Entry& e = cells_[key];
  e.text.assign(text);
  e.family.assign(font.family);
  e.room = room;
  e.size = font.size;
  e.generation = generation;
  e.direction = direction;
  e.cell.laid = winui::layout_text_dir(font, text);
  e.cell.fits = e.cell.laid.width <= room;
  if (!e.cell.fits)
    e.cell.laid = winui::layout_text_dir(font, winui::elide_to_width(font, text, room));
  return e.cell;
}

} // namespace tov::main_window
