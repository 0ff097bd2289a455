#pragma once
// The keys of the lists with one selected row: the row each navigation key
// moves to, the key pressed this frame, and the first row shown once a row
// is scrolled into view.
//
// Threads: pure rules, any thread; pressed_list_key on the UI thread inside
// a frame.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tov::winui {

enum class ListKey : std::uint8_t { down, up, home, end, page_down, page_up };

// The row `key` moves to from `selected` (none: no row yet), with `first`
// the first row shown, `visible` rows shown and `count` rows: Page Down
// goes to the last row shown, then a page further; Page Up to the first
// shown, then a page back; always within the list (0 for an empty one).
std::size_t list_key_target(ListKey key, std::optional<std::size_t> selected, std::size_t first,
                            std::size_t visible, std::size_t count);

// The first row shown once `row` is scrolled into view.
std::size_t reveal_row(std::size_t row, std::size_t first, std::size_t visible);

// The navigation key pressed this frame (the last of several), its press taken.
std::optional<ListKey> pressed_list_key();

} // namespace tov::winui
