/*
 * Does the calendar and clock arithmetic behind the date and time fields, and applies one frame's
 * keys to a date or a time. Dates go through the date library as a day count or through a month
 * index, so a step carries over month and year ends, while hour, minute and second wrap
 * separately. date_keys and time_keys apply the step first, then the move, then the typed
 * character, which therefore lands in the newly selected segment. Between frames the segment and
 * the unfinished digits live in the caller's PickerFocus.
 */
#include "app/dialogs/scheduler/picker_rules.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include <date/date.h>

#include "app/core/schedule/calendar_date.hpp"

namespace tov::scheduler {
namespace {

std::uint32_t last_day(std::int32_t year, std::uint32_t month) {
  return unsigned((date::year{year} / date::month{month} / date::last).day());
}

// Digits that cannot be read count as 0.
std::uint32_t digits_value(std::string_view digits) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() ? value : 0;
}

bool is_digit(std::optional<char> c) {
  return c && *c >= '0' && *c <= '9';
}

} // namespace

std::array<DateSegment, 4> date_segments(regional::DateOrder order) {
  using enum DateSegment;
  switch (order) {
  case regional::DateOrder::month_day_year:
    return {weekday, month, day, year};
  case regional::DateOrder::year_month_day:
    return {year, month, day, weekday};
  case regional::DateOrder::day_month_year:
    break;
  }
  // Day first is also the answer for a value outside the enumeration, so that every path returns
  // an order.
  return {weekday, day, month, year};
}

std::string_view weekday_separator(regional::DateOrder order) {
  return order == regional::DateOrder::year_month_day ? "" : ",";
}

std::string_view day_separator(regional::DateOrder order) {
  return order == regional::DateOrder::day_month_year ? "" : ",";
}

bool is_real_date(model::CalendarDate date) {
  return calendar::to_ymd(date).ok();
}

bool before(model::CalendarDate a, model::CalendarDate b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

std::uint32_t weekday_of(model::CalendarDate date) {
  return date::weekday{date::sys_days{calendar::to_ymd(date)}}.c_encoding();
}

model::CalendarDate add_days(model::CalendarDate date, std::int64_t days) {
  return calendar::from_ymd(date::year_month_day{date::sys_days{calendar::to_ymd(date)} + date::days{days}});
}

model::CalendarDate shift_months(model::CalendarDate date, std::int64_t months) {
  // Months counted from January of year 0: 31 January 2024 plus one gives 24289, which is year
  // 2024, month 2, and the day drops to 29.
  const std::int64_t index = std::int64_t(date.year) * 12 + std::int64_t(date.month) - 1 + months;
  // Rounds down for negative indexes too, where plain division would round towards zero: -1 gives
  // year -1 and month 12.
  const std::int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
  const auto month = static_cast<std::uint32_t>(index - year * 12 + 1);
  const auto y = static_cast<std::int32_t>(year);
  return {y, month, std::min(date.day, last_day(y, month))};
}

void date_keys(model::CalendarDate& date, PickerFocus& focus, const PickerKeys& keys,
               regional::DateOrder order) {
  // The time fields write to the same segment number, so it is bounded before it is used as a
  // DateSegment.
  const auto segment = static_cast<DateSegment>(std::min<std::uint32_t>(focus.segment, 3));
  if (keys.step != 0) {
    if (segment == DateSegment::weekday || segment == DateSegment::day)
      date = add_days(date, keys.step);
    else if (segment == DateSegment::month)
      date = shift_months(date, keys.step);
    else
      date = shift_months(date, 12 * std::int64_t(keys.step));
  }
  if (keys.move != 0) {
    // The move follows the order on screen, not the enumeration's, and stops at either end.
    const auto places = date_segments(order);
    const auto at = std::ranges::find(places, segment);
    const int place = at == places.end() ? 0 : int(at - places.begin());
    focus.segment = static_cast<std::uint32_t>(places[std::clamp(place + keys.move, 0, 3)]);
    focus.typed.clear();
  }
  if (!is_digit(keys.typed))
    return;
  focus.typed += *keys.typed;
  const std::uint32_t v = digits_value(focus.typed);
  const auto now_segment = static_cast<DateSegment>(std::min<std::uint32_t>(focus.segment, 3));
  std::size_t clear_at = 2;
  switch (now_segment) {
  case DateSegment::year:
    clear_at = 4;
    // A year counts only once its fourth digit is in, and only if the day exists in it: 2023 typed
    // over 29 February 2024 changes nothing.
    if (focus.typed.size() == 4 && is_real_date({std::int32_t(v), date.month, date.day}))
      date.year = std::int32_t(v);
    break;
  case DateSegment::day:
    // A leading 0 shows as day 1 until the next digit. In April, typing 31 leaves day 3, from the
    // first digit, because the 31st is refused.
    if (v <= 31 && is_real_date({date.year, date.month, std::max(v, 1u)}))
      date.day = std::max(v, 1u);
    break;
  case DateSegment::month: {
    const std::uint32_t month = std::clamp(v, 1u, 12u);
    // A month without the current day falls back to its 1st, unlike shift_months: typing 2 on 31
    // January gives 1 February.
    date = is_real_date({date.year, month, date.day}) ? model::CalendarDate{date.year, month, date.day}
                                                      : model::CalendarDate{date.year, month, 1};
    break;
  }
  case DateSegment::weekday:
    break;
  }
  if (focus.typed.size() >= clear_at)
    focus.typed.clear();
}

std::array<model::CalendarDate, 42> calendar_days(model::CalendarDate month, std::uint32_t week_start) {
  const model::CalendarDate first{month.year, month.month, 1};
  const std::uint32_t start = std::min<std::uint32_t>(week_start, 6);
  // Goes back to the week's first day: a 1st on Wednesday (3) with weeks from Monday (1) starts 2
  // days earlier. At most 6 days precede the 1st, so 42 cells hold any month.
  model::CalendarDate day = add_days(first, -std::int64_t((weekday_of(first) + 7 - start) % 7));
  std::array<model::CalendarDate, 42> days{};
  for (auto& cell : days) {
    cell = day;
    day = add_days(day, 1);
  }
  return days;
}

std::uint32_t last_time_segment(bool clock24) {
  return clock24 ? 2 : 3;
}

std::string hour_text(std::uint8_t hour, bool clock24) {
  if (clock24)
    return std::string(1, char('0' + hour / 10)) + char('0' + hour % 10);
  return std::to_string(hour % 12 == 0 ? 12 : hour % 12);
}

void step_time(model::TimeOfDay& time, std::uint32_t segment, int step) {
  if (step == 0)
    return;
  const auto wrap = [](int value, int range) {
    // The second remainder keeps a step below zero in range: minute 0 less one gives 59, and the
    // hour stays as it is.
    return static_cast<std::uint8_t>(((value % range) + range) % range);
  };
  if (segment == 0)
    time.hour = wrap(time.hour + step, 24);
  else if (segment == 1)
    time.minute = wrap(time.minute + step, 60);
  else if (segment == 2)
    time.second = wrap(time.second + step, 60);
  else
    time.hour = static_cast<std::uint8_t>((time.hour + 12) % 24);
}

void time_keys(model::TimeOfDay& time, PickerFocus& focus, const PickerKeys& keys, bool clock24) {
  const std::uint32_t last = last_time_segment(clock24);
  // A segment left on AM/PM would lie past the end on a 24-hour clock.
  focus.segment = std::min(focus.segment, last);
  step_time(time, focus.segment, keys.step);
  if (keys.move != 0) {
    focus.segment = static_cast<std::uint32_t>(std::clamp(int(focus.segment) + keys.move, 0, int(last)));
    focus.typed.clear();
  }
  if (!keys.typed)
    return;
  const char c = *keys.typed;
  if (focus.segment == 3) {
    if ((c == 'a' || c == 'A') && time.hour >= 12)
      time.hour = static_cast<std::uint8_t>(time.hour - 12);
    else if ((c == 'p' || c == 'P') && time.hour < 12)
      time.hour = static_cast<std::uint8_t>(time.hour + 12);
    return;
  }
  if (!is_digit(c))
    return;
  // Read before the new digit is added, since it decides whether this digit completes the number.
  const bool second_digit = !focus.typed.empty();
  focus.typed += c;
  std::uint32_t v = digits_value(focus.typed);
  if (focus.segment == 0) {
    if (clock24) {
      time.hour = static_cast<std::uint8_t>(std::min(v, 23u));
    } else {
      // Keeps the half of the day: typing 12 at 3 PM gives hour 13 after the 1, then 12, which is
      // noon.
      std::uint32_t h = v == 0 ? 1 : std::min(v, 12u);
      if (h == 12)
        h = 0;
      time.hour = static_cast<std::uint8_t>(h + (time.hour >= 12 ? 12 : 0));
    }
  } else if (focus.segment == 1) {
    time.minute = static_cast<std::uint8_t>(std::min(v, 59u));
  } else {
    time.second = static_cast<std::uint8_t>(std::min(v, 59u));
  }
  // The second digit ends the number and moves on to the next segment, so 0930 fills hour and
  // minute in one go. The last segment stays selected.
  if (second_digit) {
    focus.typed.clear();
    focus.segment = std::min(focus.segment + 1, last);
  }
}

} // namespace tov::scheduler
