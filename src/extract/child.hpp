#pragma once
// Running the external archiver under watch: an argument list (never a
// shell), a secret handed on standard input (never on the command line,
// where other users' `ps` would see it), standard error collected, and a
// check called every 100 ms that can end the child early (a stop request, a
// limit passed).
//
// Threads: the calling thread blocks until the child has ended.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extract/error.hpp"

namespace tov::extract {

struct ChildOutcome {
  int exit_code = 0; // 128 + the signal when a signal ended it
  std::string out;   // only when asked for
  std::string err;
};

struct ChildRun {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> input; // written to standard input, then closed
  bool keep_output = false;
  // Called about every 100 ms while the child runs; an error ends the child
  // (killed) and the run with that error.
  std::function<std::optional<ExtractError>()> check;
};

ExtractResult<ChildOutcome> run_child(const ChildRun& run);

} // namespace tov::extract
