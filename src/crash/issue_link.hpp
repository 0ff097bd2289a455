#pragma once
// The new-issue form of a crash, filled from its report, and the words the
// next start shows about a crash that left no report. The form is only
// built, and opened by the caller, when the user asks to send the report:
// nothing about a crash leaves the computer by itself.
//
// Threads: pure functions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "crash/report.hpp"

namespace tov::crash {

// The longest address handed to the browser.
inline constexpr std::size_t issue_address_limit = 7000;

// The report-problem link: the new-issue page with the bug template and
// the facts of this copy (system, version, language, install kind).
std::string problem_report_address(std::string_view repository_web, std::string_view os_version,
                                   std::string_view language, std::string_view install);

// "{what happened}: {signature}", the new issue's title.
std::string issue_title(const Report& report);

// repository_web + "/issues/new?template=crash.yml&title=..." with the
// version, system, install kind, crash kind, signature and the user's own
// words, then the report text, cut by whole lines to fit the limit.
std::string crash_issue_address(std::string_view repository_web, const Report& report, std::string_view what);

// What the start after a crash tells the user when the crash handler left a
// note (the monitor could not take a dump): none without a note.
std::optional<std::string> last_run_notice(const std::optional<std::string>& note);

// The newest report in `folder` (by the time it was written) that no start
// has told of yet, marked as told (in `folder`/"told"); none when there is
// none.
std::optional<std::filesystem::path> take_untold_report(const std::filesystem::path& folder);

// What the start after a report tells the user about it: the kind of end
// (from the report's name), the report's signature and where it is.
std::string report_notice(const std::filesystem::path& report);

// The interface language of a start with no stored choice: the first
// language the environment names ("de" of "de_DE.UTF-8"), else English.
std::string first_start_language(const std::vector<std::string>& preferred);

} // namespace tov::crash
