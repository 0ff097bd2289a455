/*
 * Turns the user's arguments into an exit code. The parse gives either a command or a text to
 * print with its code; a command then runs to its end on a runtime made for it alone. The order is
 * runtime, engine context, run, stop, and a failed step ends the run with 1.
 */
#include "cli/cli.hpp"

#include <cstdio>
#include <utility>

#include "base/runtime.hpp"
#include "cli/account_lookup.hpp"
#include "cli/cli_command.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/parser.hpp"
#include "cli/run.hpp"

namespace tov::cli {

std::expected<Cli, ParseExit> parse_command_line(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(k_program_name));
  Command bare;
  bare.name = std::string(k_command_name);
  Command command = build_command(std::move(bare));
  auto matches = parse(command, args);
  if (!matches)
    return std::unexpected(std::move(matches).error());
  auto cli = cli_from_matches(std::move(*matches));
  if (!cli) {
    // Errors from this step carry a message but no rendered text yet, so format_error has to fill
    // it before it is moved out.
    ParserError error = std::move(cli).error();
    format_error(error);
    return std::unexpected(ParseExit{std::move(error.rendered), 2});
  }
  return std::move(*cli);
}

int run_command_line(std::vector<std::string> args, AccountLookup lookup) {
  auto cli = parse_command_line(std::move(args));
  if (!cli) {
    write_text(cli.error().text, cli.error().use_stderr() ? stderr : stdout);
    return cli.error().code;
  }
  // Copied now: the Cli is moved into the run below, and a failure is reported after that.
  bool json = cli->json;
  auto runtime = Runtime::create();
  if (!runtime) {
    write_text("Error: the runtime could not start: " + runtime.error().message() + "\n", stderr);
    return 1;
  }
  // One context for the whole run; it goes before the runtime stops.
  download::EngineParts parts;
  parts.account_lookup = lookup ? std::move(lookup) : direct_lookup();
  auto context = download::EngineContext::create(**runtime, std::move(parts));
  if (!context) {
    (*runtime)->stop();
    write_text("Error: the engine could not start: " + context.error().message() + "\n", stderr);
    return 1;
  }
  auto ended = (*runtime)->block_on(run(std::move(*cli), std::move(*context)));
  (*runtime)->stop();
  // Two layers: the outer error is block_on's own, the inner one is what the command returned.
  if (!ended)
    return report_failure(RunError(ended.error().message()), json);
  if (!*ended)
    return report_failure(ended->error(), json);
  return 0;
}

} // namespace tov::cli
