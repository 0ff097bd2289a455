#pragma once
// The new-issue form of a crash, filled from its report, and the words the
// next start shows about a crash that left no report. The form is only
// built, and opened by the caller, when the user asks to send the report:
// nothing about a crash leaves the computer by itself.
//
// Threads: pure functions.

#include <optional>
#include <string>
#include <string_view>

#include "crash/report.hpp"

namespace tov::crash {

// The longest address handed to the browser.
inline constexpr std::size_t issue_address_limit = 7000;

// repository_web + "/issues/new?template=crash.yml&title=..." with the
// version, system, install kind, crash kind, signature and the user's own
// words, then the report text, cut by whole lines to fit the limit.
std::string crash_issue_address(std::string_view repository_web, const Report& report, std::string_view what);

// What the start after a crash tells the user when the crash handler left a
// note (the monitor could not take a dump): none without a note.
std::optional<std::string> last_run_notice(const std::optional<std::string>& note);

// The interface language of a start with no stored choice: the first
// language the environment names ("de" of "de_DE.UTF-8"), else English.
std::string first_start_language(const std::vector<std::string>& preferred);

} // namespace tov::crash
