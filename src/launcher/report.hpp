#pragma once
// How the launcher reports its own failures: "Error: {message}" on standard
// error, or with `--json` among the arguments one JSON line on standard output,
// the form the command-line mode's scripts already read.

#include <string>
#include <string_view>

namespace tov::launcher {

enum class ReportForm : bool { text, json };

// `{"error":"..."}` with its line feed. The message is escaped by a small rule
// of our own: a double quote and a backslash get a backslash before them,
// each control character below U+0020 becomes \u and four lowercase hex
// digits; every other byte (U+007F and non-ASCII included) stays as it is.
std::string json_error_line(std::string_view message);

// Writes the report and ends the launcher with exit code 1.
[[noreturn]] void report_failure(ReportForm form, std::string_view message);

} // namespace tov::launcher
