#include "cli/cli.hpp"

#include <cstdio>

namespace tov::cli {

int run_command_line(std::vector<std::string> args) {
  (void)args;
  std::fputs("Error: the command-line mode is not in this build yet\n", stderr);
  return 1;
}

} // namespace tov::cli
