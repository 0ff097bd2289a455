#pragma once
// How dates and times of day are written: the order of day, month and year,
// the 12- or 24-hour clock and the first day of the week, from the user's
// own choice or from the system's locale. Numbers only; the one translated
// word is the AM/PM marker.
//
// Every function may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/locale_env.hpp"

namespace tov::regional {

enum class DateOrder : std::uint8_t { day_month_year, month_day_year, year_month_day };

// "dmy", "mdy", "ymd": the settings file's names.
std::string_view date_order_name(DateOrder order);
std::optional<DateOrder> parse_date_order(std::string_view name);

// The stored choice (settings key "regional"); resolved, its fields are the
// values in effect.
struct Regional {
  bool custom = false;
  bool clock24 = true;
  DateOrder order = DateOrder::day_month_year;
  std::uint8_t week_start = 1; // 0 = Sunday .. 6 = Saturday; above 6 reads as 6
  friend bool operator==(const Regional&, const Regional&) = default;
};

struct Date {
  std::int32_t year;
  std::uint32_t month; // 1..12
  std::uint32_t day;   // 1..31
};

// The system's format from the conventions of its time locale (none when
// the system has no such locale) and the locale's name: a date pattern
// whose year comes first is year-month-day, a month before the day is
// month-day-year, else day-month-year; a time pattern with a 24-hour field
// is the 24-hour clock. Without conventions the name alone decides.
Regional system_format_from(const std::optional<platform::DateConventions>& conventions,
                            std::string_view locale_name);

// system_format_from for an environment's time locale (LC_ALL, LC_TIME,
// LANG), with the conventions the system defines for it. Custom is false.
Regional detect_system_format(const platform::EnvReader& env);
Regional detect_system_format();

// Custom: its own values, week start at most 6; else the system's format.
Regional resolve(const Regional& choice);

// Resolves and stores the format in effect; a choice that follows the
// system is resolved now, so later changes of the system show after the
// next set_format.
void set_format(const Regional& choice);

// The stored format; until set_format, the system's (detected anew on every
// call).
Regional current_format();

// 05/03/2024 (day first), 03/05/2024 (month first), 2024-03-05 (year first).
std::string format_date(const Regional& format, Date date);
// 09:05:07, or 9:05:07 AM with the translated marker.
std::string format_time(std::uint32_t hour, std::uint32_t minute, std::uint32_t second, bool clock24);
// The date, a space, the time of `seconds` since midnight.
std::string format_date_time(const Regional& format, Date date, std::uint32_t seconds);

} // namespace tov::regional
