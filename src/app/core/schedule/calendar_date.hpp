#pragma once
// A stored calendar date as the date library's, and back: the scheduler
// and its window count days with the library.

#include <date/date.h>

#include "app/model/queue.hpp"

namespace tov::calendar {

// Not checked: a stored date that is not real gives one whose ok() is false.
inline date::year_month_day to_ymd(model::CalendarDate day) {
  return date::year{day.year} / date::month{day.month} / date::day{day.day};
}

inline model::CalendarDate from_ymd(date::year_month_day day) {
  return {static_cast<std::int32_t>(int(day.year())), static_cast<std::uint32_t>(unsigned(day.month())),
          static_cast<std::uint32_t>(unsigned(day.day()))};
}

} // namespace tov::calendar
