#pragma once
// The turn-off countdown's rules, without a window: the seconds shown and
// the sentence for each power action.
//
// Threads: any.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/queue.hpp"

namespace tov::dialogs {

// Whole seconds left, one more while at least a millisecond more is left
// (0.4 s shows as 1); 0 once the deadline passed.
std::uint64_t seconds_shown(std::chrono::steady_clock::duration left);

// "The computer will shut down in {n} seconds." and its kin (English).
std::string_view countdown_sentence(model::PowerAction action);

} // namespace tov::dialogs
