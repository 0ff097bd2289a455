#pragma once
// The rules of the scheduler's date and time fields, on plain values: the
// keyboard focus they hand among themselves, what a frame's keys do to the
// date or the time of the segment that has them, the months' arithmetic and
// the calendar's days. The fields (pickers.hpp) draw them and read the keys.
//
// Threads: any.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/model/queue.hpp"
#include "i18n/regional.hpp"

namespace tov::scheduler {

// Which field has the keyboard, its selected segment and the digits typed
// into it so far; one for every field of the window.
struct PickerFocus {
  std::string typed;
  std::optional<std::string> owner; // the field's id text
  std::uint32_t segment = 0;
  friend bool operator==(const PickerFocus&, const PickerFocus&) = default;
};

// What a field reads of one frame's input.
struct PickerKeys {
  int step = 0;              // Up +1, Down -1, the wheel's notches
  std::optional<char> typed; // the first ASCII letter or digit typed
  int move = 0;              // Right +1, Left -1
  friend bool operator==(const PickerKeys&, const PickerKeys&) = default;
};

enum class DateSegment : std::uint8_t { weekday = 0, month = 1, day = 2, year = 3 };

// The segments left to right in a regional date order.
std::array<DateSegment, 4> date_segments(regional::DateOrder order);
// The text that follows the weekday and the day in that order ("," or none).
std::string_view weekday_separator(regional::DateOrder order);
std::string_view day_separator(regional::DateOrder order);

// 0 Sunday ... 6 Saturday.
std::uint32_t weekday_of(model::CalendarDate date);
model::CalendarDate add_days(model::CalendarDate date, std::int64_t days);
// The day kept when the target month has it, else its last day.
model::CalendarDate shift_months(model::CalendarDate date, std::int64_t months);
bool is_real_date(model::CalendarDate date);
bool before(model::CalendarDate a, model::CalendarDate b);

// The date field's keys, while it owns the keyboard.
void date_keys(model::CalendarDate& date, PickerFocus& focus, const PickerKeys& keys,
               regional::DateOrder order);

// The calendar's 42 days from the first cell on, for the month of `month`.
std::array<model::CalendarDate, 42> calendar_days(model::CalendarDate month, std::uint32_t week_start);

// The time field's segments: hour 0, minute 1, second 2, AM/PM 3 (12-hour
// clock only).
std::uint32_t last_time_segment(bool clock24);
std::string hour_text(std::uint8_t hour, bool clock24);
// Applies a step to the selected segment (AM/PM: twelve hours either way).
void step_time(model::TimeOfDay& time, std::uint32_t segment, int step);
// The time field's keys besides the step, while it owns the keyboard.
void time_keys(model::TimeOfDay& time, PickerFocus& focus, const PickerKeys& keys, bool clock24);

} // namespace tov::scheduler
