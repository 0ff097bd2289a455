// The list's kept cell layouts: a cell is laid out again whenever what it
// shows could differ (its text, its room, its font), and never handed the
// layout of another cell.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/host/fonts.hpp"
#include "app/mainwin/cell_texts.hpp"
#include "app/winui/fit.hpp"

namespace tov::main_window {
namespace {

float width_of(winui::Font font, std::string_view text) {
  return winui::layout_text(font, text);
}

// Ids alone tell which glyphs were chosen and in what order, not where they sit; the test compares
// width and size separately.
std::vector<std::uint32_t> glyph_ids(const text::LineLayout& line) {
  std::vector<std::uint32_t> ids;
  for (const auto& glyph : line.glyphs)
    ids.push_back(glyph.glyph);
  return ids;
}

TEST(CellTexts, ACellIsLaidOutAgainWhenWhatItShowsChanges) {
  const winui::Font small = winui::dialog_font();
  const winui::Font large{small.family, small.size * 2};
  const std::string name = "holiday photos 2025.tar.gz";
  const float whole = width_of(small, name);
  // Keeps the steps' rooms meaningful: at a width of 40, text in the doubled font needs about 80
  // points against a room of 50, so it has to be cut.
  ASSERT_GT(whole, 40);
  struct Step {
    const char* what;
    std::uint64_t id, column;
    winui::Font font;
    std::string text;
    float room;
  };
  // Order matters, since each step meets what the earlier ones left in the same cache. Both names
  // have 26 characters, so a check of length alone would hand back the 2025 layout for 2026.
  const Step steps[] = {
      {"first sight", 1, 0, small, name, whole + 10},
      {"the same again", 1, 0, small, name, whole + 10},
      {"renamed, same length", 1, 0, small, "holiday photos 2026.tar.gz", whole + 10},
      {"the room shrinks: cut", 1, 0, small, "holiday photos 2026.tar.gz", whole / 2},
      {"the room grows back", 1, 0, small, "holiday photos 2026.tar.gz", whole + 10},
      {"a larger font: cut", 1, 0, large, "holiday photos 2026.tar.gz", whole + 10},
      {"another column of the row", 1, 1, small, "12.5 MB", whole},
      {"another row, same column", 2, 0, small, "song.mp3", whole},
      {"back to the first row", 1, 0, small, name, whole + 10},
  };
  CellTexts cells;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const CellTexts::Cell& cell = cells.get(step.id, step.column, step.font, step.text, step.room);
    // Measured afresh on each step, so the expectation owes nothing to the cache; text exactly as
    // wide as its room counts as fitting.
    const bool fits = width_of(step.font, step.text) <= step.room;
    EXPECT_EQ(cell.fits, fits);
    const std::string shown = fits ? step.text : winui::elide_to_width(step.font, step.text, step.room);
    const winui::LaidText fresh = winui::layout_text_dir(step.font, shown);
    EXPECT_FLOAT_EQ(cell.laid.width, fresh.width);
    EXPECT_FLOAT_EQ(cell.laid.size, fresh.size);
    // Stops the test on a mismatch, because the loop below indexes both row lists by the fresh
    // one's count.
    ASSERT_EQ(cell.laid.rows.size(), fresh.rows.size());
    for (std::size_t r = 0; r < fresh.rows.size(); ++r)
      EXPECT_EQ(glyph_ids(*cell.laid.rows[r]), glyph_ids(*fresh.rows[r]));
    if (!fits) {
      EXPECT_LE(cell.laid.width, step.room);
    }
  }
  // Nine steps touch three id and column pairs: (1, 0), (1, 1) and (2, 0).
  EXPECT_EQ(cells.size(), 3U) << "one entry per cell, however often it changed";
}

} // namespace
} // namespace tov::main_window
