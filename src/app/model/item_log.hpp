#pragma once
// Each download's own short log: its newest 50 lines, oldest first, saved
// with the download. UI thread (the item belongs to the list).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/item.hpp"

namespace tov::model {

inline constexpr std::size_t k_item_log_limit = 50;

// Appends (time, text); when the log already holds 50 or more entries the
// oldest one goes first. A longer log read from a file shrinks by one entry
// per appended line, never all at once.
void push_log_entry(std::vector<LogEntry>& log, std::uint64_t time, std::string text);

// Appends `message` stamped now (seconds since 1970-01-01 UTC).
void item_log(Item& item, std::string message);
// The same for a borrowed text.
void item_log_str(Item& item, std::string_view message);

// Now in whole seconds since 1970-01-01 UTC; 0 for a clock set before 1970.
std::uint64_t log_now();

} // namespace tov::model
