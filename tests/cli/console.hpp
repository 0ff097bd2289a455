#pragma once
// `tolvane-cli` as a shell starts it, for whole-program tests of the console
// commands: in a process group of its own (so a group signal stands for
// Ctrl+C), in a chosen folder and environment, its output in files.

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "support/program.hpp"

namespace tov::cli {

class Console {
public:
  explicit Console(std::vector<std::string> args, test::ProgramOptions options = {})
      : program_(start(std::move(args), std::move(options))) {}

  // The exit code; -1 when it did not end within the time.
  int wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    if (done_)
      return done_->code;
    done_ = program_.wait_for(limit);
    return done_ ? done_->code : -1;
  }
  void interrupt() const { program_.signal_group(SIGINT); }
  pid_t pid() const { return program_.pid(); }
  std::string out() const { return done_ ? done_->out : program_.out_so_far(); }
  std::string err() const { return done_ ? done_->err : program_.err_so_far(); }

  static std::string program() { return std::string(TOV_BIN_DIR) + "/tolvane-cli"; }

private:
  static test::RunningProgram start(std::vector<std::string> args, test::ProgramOptions options) {
    args.insert(args.begin(), program());
    options.own_process_group = true;
    return test::start_program(args, options);
  }

  test::RunningProgram program_;
  std::optional<test::ProgramRun> done_;
};

} // namespace tov::cli
