/*
 * Composes the size and date texts of a row and works out its progress fraction from the values
 * passed in, keeping no state between calls. The language decides the spacing of sizes, and
 * together with the regional format it picks one of two date layouts, which share the same clock
 * text.
 */
#include "app/mainwin/row_texts.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/model/amount_text.hpp"
#include "i18n/placeholder.hpp"

namespace tov::list {
namespace {

constexpr std::array<std::string_view, 12> k_months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 09:05:07, or 9:05:07 AM with the translated marker (hour 0 is 12).
std::string clock_text(unsigned hour, unsigned minute, unsigned second, bool clock24,
                       const model::UiLanguage& language) {
  if (clock24)
    return fmt::format("{:02}:{:02}:{:02}", hour, minute, second);
  auto marker = language.tr(hour < 12 ? "AM" : "PM");
  // Noon stays 12 as midnight does, and 13 becomes 1.
  unsigned twelve = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02}:{:02} {}", twelve, minute, second, marker);
}

} // namespace

std::string size_text(std::uint64_t bytes, const model::UiLanguage& language) {
  auto text = model::format_size(bytes, language);
  if (!language.is_english())
    return text;
  std::string doubled;
  doubled.reserve(text.size() + 2);
  for (char c : text) {
    doubled.push_back(c);
    if (c == ' ')
      doubled.push_back(' ');
  }
  return doubled;
}

std::string format_row_date(std::chrono::local_seconds at, const regional::Regional& format,
                            const model::UiLanguage& language) {
  using namespace std::chrono;
  // Rounding down rather than toward zero keeps the time of day non-negative for dates before 1970
  // too.
  auto day = floor<days>(at);
  year_month_day date{day};
  hh_mm_ss time{at - day};
  auto year = static_cast<int>(date.year());
  auto month = static_cast<unsigned>(date.month());
  auto dom = static_cast<unsigned>(date.day());
  auto hour = static_cast<unsigned>(time.hours().count());
  auto clock = clock_text(hour, static_cast<unsigned>(time.minutes().count()),
                          static_cast<unsigned>(time.seconds().count()), format.clock24, language);
  // Months count from 1 and the table from 0: January gives 12 % 12 = 0, December 23 % 12 = 11.
  if (!format.custom && language.is_english())
    return fmt::format("{} {:02} {} {}", k_months[(month + 11) % 12], dom, clock, year);
  std::string when;
  switch (format.order) {
  case regional::DateOrder::day_month_year:
    when = fmt::format("{:02}/{:02}/{:04}", dom, month, year);
    break;
  case regional::DateOrder::month_day_year:
    when = fmt::format("{:02}/{:02}/{:04}", month, dom, year);
    break;
  case regional::DateOrder::year_month_day:
    when = fmt::format("{:04}-{:02}-{:02}", year, month, dom);
    break;
  }
  return i18n::isolate_bidi(i18n::left_to_right_isolate, when + " " + clock);
}

// Completion is tested first, so a finished download of unknown or zero size still shows as full.
// Otherwise an absent or zero size means unknown, which also avoids dividing by zero. With 120
// bytes done of 100 the fraction stays 1.
std::pair<bool, float> progress_of(const model::Item& item) {
  if (item.status == model::DownloadStatus::complete)
    return {true, 1.0F};
  if (item.size && *item.size > 0)
    return {true, static_cast<float>(std::min(item.downloaded, *item.size)) / static_cast<float>(*item.size)};
  return {false, 0.0F};
}

} // namespace tov::list
