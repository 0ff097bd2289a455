#include "app/model/datetext.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "base/white_space.hpp"

namespace tov::model {
namespace {

using namespace std::chrono;

// English whatever the locale: the texts are data, read back by this program.
constexpr std::array<std::string_view, 12> k_months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The number written with exactly `text.size()` ASCII digits; none otherwise.
std::optional<int> digits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

} // namespace

std::string date_text(local_seconds time) {
  local_days day = floor<days>(time);
  year_month_day date{day};
  hh_mm_ss clock{time - day};
  return fmt::format("{} {:02} {:02}:{:02}:{:02} {:04}", k_months[unsigned(date.month()) - 1],
                     unsigned(date.day()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count(), int(date.year()));
}

std::string date_text_now() {
  std::time_t now = system_clock::to_time_t(system_clock::now());
  std::tm local{};
  // localtime_r reads the zone rules itself; it fails only for times no
  // calendar holds, which the clock does not give.
  if (localtime_r(&now, &local) == nullptr)
    return date_text(local_seconds{seconds{now}});
  local_days day = local_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  return date_text(day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec});
}

std::optional<local_seconds> parse_date_text(std::string_view text) {
  std::string_view t = text::trim(text);
  // "Mmm DD HH:MM:SS YYYY"
  if (t.size() != 20 || t[3] != ' ' || t[6] != ' ' || t[9] != ':' || t[12] != ':' || t[15] != ' ')
    return std::nullopt;
  unsigned month = 0;
  while (month < k_months.size() && k_months[month] != t.substr(0, 3))
    ++month;
  auto day = digits(t.substr(4, 2));
  auto hour = digits(t.substr(7, 2));
  auto minute = digits(t.substr(10, 2));
  auto second = digits(t.substr(13, 2));
  auto year_number = digits(t.substr(16, 4));
  if (month == k_months.size() || !day || !hour || !minute || !second || !year_number)
    return std::nullopt;
  year_month_day date{year{*year_number}, std::chrono::month{month + 1}, std::chrono::day{unsigned(*day)}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  return local_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
}

} // namespace tov::model
