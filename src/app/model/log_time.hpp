#pragma once
// The downloads list's shared texts.

#include <ctime>
#include <string>

namespace tov::list {

// The current local time as "Mar 05 14:03:09 2026": the form in which a
// download's added and last-try times are stored and logged.
std::string log_time();

// The same form for a given broken-down time. The month is always English,
// whatever the locale.
std::string format_log_time(const std::tm& time);

} // namespace tov::list
