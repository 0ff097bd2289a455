#pragma once
// The command-line mode of the main program: `tolvane --cli=<launcher pid>
// ARGS...`, reached through the `tolvane-cli` launcher. It parses ARGS, runs
// the command and gives the process's exit code.
//
// Threads: called once from main's thread; it starts and ends the runtime it
// needs.

#include <expected>
#include <string>
#include <vector>

#include "cli/account_lookup.hpp"
#include "cli/cli_command.hpp"
#include "cli/parser.hpp"

namespace tov::cli {

// `args` are the user's arguments as the launcher passed them (bytes, not
// necessarily UTF-8), without the program name and the --cli switch.
// `lookup` routes downloads through the user's debrid accounts; none: every
// address is downloaded directly.
int run_command_line(std::vector<std::string> args, AccountLookup lookup = {});

// The parse alone: the command to run, or what to print (help, version, a
// usage error) and the exit code to end with.
std::expected<Cli, ParseExit> parse_command_line(std::vector<std::string> args);

} // namespace tov::cli
