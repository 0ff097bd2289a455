#pragma once
// The run of one parsed command in command-line mode: it picks the work for
// the subcommand and gives back success or the failure to report.
//
// Threads: a task of the runtime that the start-up blocks on.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>

#include "base/runtime.hpp"
#include "cli/account_lookup.hpp"
#include "cli/cli_command.hpp"
#include "cli/output.hpp"

namespace tov::cli {

using RunResult = std::expected<void, RunError>;

// The command's downloads use `context`: its runtime, services and account
// lookup.
Task<RunResult> run(Cli cli, download::EngineContextRef context);

// The subcommand's name as typed ("install-ytdlp").
std::string_view command_name(const CliCommand& command);

} // namespace tov::cli
