/*
 * Formats a broken-down time as fixed English text, independent of locale; the current time takes
 * the same path after conversion to local time.
 */
#include "app/model/log_time.hpp"

#include <array>

#include <fmt/format.h>

namespace tov::list {

std::string format_log_time(const std::tm& time) {
  static constexpr std::array<const char*, 12> k_months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Months count from 0, so 2 gives "Mar"; the range check keeps the index inside the table.
  const char* month =
      time.tm_mon >= 0 && time.tm_mon < 12 ? k_months[static_cast<std::size_t>(time.tm_mon)] : "???";
  // tm_year counts from 1900: 126 gives 2026.
  return fmt::format("{} {:02} {:02}:{:02}:{:02} {}", month, time.tm_mday, time.tm_hour, time.tm_min,
                     time.tm_sec, 1900LL + time.tm_year);
}

std::string log_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return format_log_time(local);
}

} // namespace tov::list
