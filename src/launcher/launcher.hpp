#pragma once
// `tolvane-cli`: the console launcher of the command-line mode. It starts the
// main program `tolvane` found beside itself as `tolvane --cli=<own pid>
// ARGS...`, waits for it and ends with its exit code. It holds no command
// logic: every argument goes to the main program unchanged. Where
// `tolvane-console` (the same command-line mode without the window's
// libraries) stands beside it, that program is started instead.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "launcher/report.hpp"

namespace tov::launcher {

inline constexpr std::string_view k_not_beside = "the app's program (tolvane) isn't next to tolvane-cli";

// `--json` exactly, anywhere among the arguments, switches the launcher's own
// failure reports to JSON (the argument still goes to the main program).
ReportForm report_form(const std::vector<std::string>& args);

// The main program beside the launcher: next to the launcher's file as
// called, else next to that file with links resolved; in each folder
// `tolvane-console` first, then `tolvane`. None when neither folder holds a
// regular file of either name.
std::optional<std::filesystem::path> find_main_program(const char* argv0);

// The main program's arguments: its name, "--cli=<launcher pid>", then `args`.
std::vector<std::string> main_program_args(const std::filesystem::path& program, unsigned long launcher_pid,
                                           const std::vector<std::string>& args);

// Starts the main program and ends the launcher with its exit code; returns
// only the error of a start or a wait that failed.
Error run_main_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// The whole program; gives the exit code.
int launcher_main(int argc, char** argv);

} // namespace tov::launcher
