#pragma once
// The turn-off countdown ("turn-off"): shown while a finished queue's power
// action is armed; at the end of the count, or on "Turn off now", the action
// is carried out; "Cancel", Enter and Escape end the countdown.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/turn_off/model.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_turn_off_name = "turn-off";

// `seconds` as the count shows them; `time_up` once no time at all is left.
// done: carry it out now ("Turn off now", or the time is up); dismissed:
// cancelled.
DialogAnswer queue_done_ui(float width, std::string_view sentence, std::uint64_t seconds, bool time_up,
                           float x, float y);

void show_turn_off(app::App& app, DialogWindows& windows);

} // namespace tov::dialogs
