#pragma once
// Running a program with an argument list (never a shell) and waiting for it,
// its standard output and standard error collected.
//
// Threads: any; blocks until the program ends.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tov::platform {

struct CommandOutcome {
  int exit_code = 0; // 128 + the signal for a program ended by a signal
  std::string out;
  std::string err;
};

// `program` is looked up in PATH when it has no slash. Fails only when the
// program cannot be started.
Result<CommandOutcome> run_and_wait(const std::string& program, const std::vector<std::string>& args);

} // namespace tov::platform
