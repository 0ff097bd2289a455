#pragma once
// The host's log, "logs/tov.log" in the data folder: one line per download
// left to the browser. Best effort: a line that cannot be written is dropped
// without a word. The file is capped and rotated like the main program's own
// log, so a busy browser cannot grow it without end.
//
// Threads: one call at a time per process; several host processes may append
// at once (each line goes out in one append).

#include <chrono>
#include <string>
#include <string_view>

namespace tov::nmhost {

// "2025-01-31T09:05:07.123456Z  INFO nmhost tov_nmhost: {text}\n"
std::string host_log_line(std::chrono::system_clock::time_point when, std::string_view text);

void log_line(std::string_view text);
void log_decline(std::string_view browser, std::string_view site, std::string_view name,
                 std::string_view reason, bool private_window);

} // namespace tov::nmhost
