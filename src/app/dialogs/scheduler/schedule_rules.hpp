#pragma once
// The Schedule page's rules that follow translated texts and the computer's
// wake support: where the day grid and the turn-off box go, and what the
// wake box's hover text and link say.
//
// Threads: pure functions, any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/schedule/wake_plan.hpp"
#include "app/model/queue.hpp"

namespace tov::scheduler {

// How far right the day grid moves (0 in English) for the widths of the
// translated "Daily" and "Saturday": as far as "Daily" needs, at most as far
// as "Saturday" leaves room for before the page's edge.
float day_grid_shift(float daily_width, float saturday_width);

// The left edge of the turn-off box (508 in English), from the widths of
// the translated "Turn off computer when done" and of its widest item: the
// box is at least 119 points wide, and wider for a wide item as far as the
// label leaves room.
float turn_off_left(float label_width, float widest_item);

// The wake box's hover text (English): what waking does while it can be
// ticked, else why it cannot.
std::string_view wake_box_hover(wake::WakeSupport support, bool start_at_on);

// The link after the wake note (English; empty: none): "Change" where the
// computer's power settings forbid wake timers, "How to allow it" where
// only an administrator can allow them. `waking`: wake and "Start download
// at" are both ticked.
std::string_view wake_link(wake::WakeSupport support, bool waking);

// "The computer will be woken on {date} at {time}": the date in the regional
// date order, the time of day (`seconds` since midnight) on the regional
// clock, each in a left-to-right isolate.
std::string wake_note(model::CalendarDate date, std::uint32_t seconds);

} // namespace tov::scheduler
