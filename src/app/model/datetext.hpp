#pragma once
// The date texts a download keeps for its adding time and its last start:
// "Mar 05 14:03:09 2026", local time without a zone, to the second. The list
// writes them and reads them back for sorting by date and for the details.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tov::model {

// The text of a local time: English three-letter month, two-digit day,
// 24-hour time with seconds, four-digit year, single spaces between.
std::string date_text(std::chrono::local_seconds time);

// The current local time as a date text.
std::string date_text_now();

// The local time a date text names. White space around it is dropped; the
// rest must be exactly the form date_text writes (month names in English,
// case as written) and a real date and time of day. Anything else: nothing.
std::optional<std::chrono::local_seconds> parse_date_text(std::string_view text);

} // namespace tov::model
