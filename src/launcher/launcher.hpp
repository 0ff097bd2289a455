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

// GnuTLS comes into the console only with libcurl's LDAP and RTMP support,
// which start it themselves when they are used, yet it sets itself up as it
// loads: about 0.6 MiB resident in every console run (its ASN.1 tables,
// p11-kit). This variable makes it wait to be asked. The value reads as 1 to
// GnuTLS and is ours alone: the console takes it out again at its start
// (cli/console_mode.hpp), so that no program it starts inherits it, and a
// value the user set is left alone.
inline constexpr std::string_view k_gnutls_variable = "GNUTLS_NO_IMPLICIT_INIT";
inline constexpr std::string_view k_gnutls_skip = "1 (tolvane-cli)";

// Sets that variable unless it is set already. Before other threads exist.
void skip_gnutls_start();

// The whole program; gives the exit code.
int launcher_main(int argc, char** argv);

} // namespace tov::launcher
