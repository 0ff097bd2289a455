#pragma once
// The Schedule page's date field ("once-at": weekday, day, month name and
// year in the regional order, a calendar of one month dropped from its
// right end) and its time fields (hours, minutes, seconds and, on the
// 12-hour clock, AM/PM, with spin arrows). Each segment takes the arrow
// keys, the wheel and typed digits while its field has the keyboard; the
// fields hand the keyboard among themselves through one PickerFocus.
//
// Threads: the UI thread, inside a frame of the scheduler window.

#include <string_view>

#include <imgui.h>

#include "app/dialogs/scheduler/picker_rules.hpp"
#include "app/winui/paint.hpp"

namespace tov::scheduler {

inline constexpr std::string_view k_date_field = "once-at";

// The calendar of the date field at logical `field` when it is open: drawn
// over the page and sensed before the controls under it, so it is called
// before them. Picks, keys, Escape and presses elsewhere act on `date`.
void date_popup(winui::Rect field, model::CalendarDate& date, bool enabled);

// The rectangle the date field takes for `date`: `field` made wider when
// its segments and the drop zone need more room.
winui::Rect date_field_rect(winui::Rect field, model::CalendarDate date);

// The date field; gives the rectangle it took (wider when its segments need
// more room).
winui::Rect date_picker(winui::Rect field, model::CalendarDate& date, bool enabled, PickerFocus& focus);

// Whether the calendar is open; closing it from outside (another queue
// selected, the window closing).
bool date_picker_open();
void close_date_picker();
// Whether a window of `context` has the calendar open (outside a frame).
bool date_picker_open_in(ImGuiContext& context);

// A time field keyed by `id`; gives the rectangle it took.
winui::Rect time_picker(winui::Rect field, model::TimeOfDay& time, bool enabled, std::string_view id,
                        PickerFocus& focus);

} // namespace tov::scheduler
