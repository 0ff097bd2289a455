#pragma once
// Type-ahead of the lists and boxes: what was typed this frame, the text
// typed within the last second, and the item it selects.
//
// Threads: the UI thread, inside a frame.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tov::winui {

// Typing continues the same search while each text comes within this many
// seconds of the one before.
inline constexpr double k_type_ahead_seconds = 1.0;

// The typed text of this frame without control characters; empty while
// Alt, Ctrl or the command key is held.
std::string typed_this_frame();

// What a list or box was typed lately, with the input time of the last text.
struct TypeAheadMemory {
  std::string text;
  double time = 0;
  friend bool operator==(const TypeAheadMemory&, const TypeAheadMemory&) = default;
};

// Joins `typed` (lower-cased) to what was typed within the last second,
// starting afresh after a pause; gives the joined text.
const std::string& type_ahead_text(TypeAheadMemory& memory, std::string_view typed, double now);

// `type_ahead_text` for the lists and boxes that search by typing alone:
// white space starts no search (no item begins with it, and Space may be
// the list's own key), but within a search it is a character like any
// other ("audio only o"). None when nothing is searched for.
std::optional<std::string> type_ahead_search(TypeAheadMemory& memory, std::string_view typed, double now);

// The item that typing `typed` (lower case, already joined with what was
// typed in the last second) selects among `shown` (the items as shown, in
// lower case): one letter, or one letter repeated, cycles through the items
// starting with it after `current`; a longer text finds the first item from
// `current` on that starts with it. Without a current item both start at
// the first.
std::optional<std::size_t> type_ahead_match(std::span<const std::string> shown,
                                            std::optional<std::size_t> current, std::string_view typed);

} // namespace tov::winui
