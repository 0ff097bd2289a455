// tolvane-console: the command-line mode alone, which `tolvane-cli` starts
// when it finds it beside itself (see cli/console_mode.hpp). It takes the same
// arguments as the main program's command-line mode: the "--cli=PID" switch
// first, then the command line.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/store/cli_unlock.hpp"
#include "cli/console_mode.hpp"
#include "platform/allocator.hpp"

int main(int argc, char** argv) {
  tov::platform::tune_allocator();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::optional<tov::cli::CliSwitch> cli;
  if (!args.empty())
    cli = tov::cli::read_cli_switch(args.front());
  if (!cli) {
    std::fputs("Error: tolvane-console is started by tolvane-cli\n", stderr);
    return 2;
  }
  args.erase(args.begin());
  return tov::cli::run_console(cli->launcher, std::move(args), tov::store::cli_lookup());
}
