#pragma once
// Runs a built program as a child process with its standard output and error
// kept apart, for whole-program tests.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::test {

struct ProgramRun {
  int code = -1;  // exit code, or 128 + the signal that ended it
  int signal = 0; // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

// A program started with start_program, not yet waited for.
class RunningProgram {
public:
  RunningProgram(pid_t pid, std::filesystem::path out, std::filesystem::path err,
                 std::shared_ptr<TempDir> dir, bool own_group = false)
      : pid_(pid), own_group_(own_group), out_(std::move(out)), err_(std::move(err)), dir_(std::move(dir)) {}
  RunningProgram(RunningProgram&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), own_group_(other.own_group_), out_(std::move(other.out_)),
        err_(std::move(other.err_)), dir_(std::move(other.dir_)) {}
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (pid_ > 0) {
      ::kill(own_group_ ? -pid_ : pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  // What it has written so far.
  std::string out_so_far() const { return read_file(out_); }
  std::string err_so_far() const { return read_file(err_); }
  // To its whole process group (started with own_process_group), as Ctrl+C
  // reaches a shell's job.
  void signal_group(int signal) const { ::kill(-pid_, signal); }

  // Waits for the end, at most `limit`; none when it runs on (then it is
  // still running and can be waited for again).
  std::optional<ProgramRun> wait_for(std::chrono::milliseconds limit) {
    int status = 0;
    bool lost = false;
    bool ended = wait_until(
        [&] {
          pid_t done = ::waitpid(pid_, &status, WNOHANG);
          lost = done < 0 && errno != EINTR;
          return done == pid_ || lost;
        },
        limit);
    if (!ended || lost)
      return std::nullopt;
    pid_ = -1;
    ProgramRun run;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.code = run.signal != 0 ? 128 + run.signal : WEXITSTATUS(status);
    run.out = read_file(out_);
    run.err = read_file(err_);
    return run;
  }

private:
  pid_t pid_;
  bool own_group_ = false;
  std::filesystem::path out_;
  std::filesystem::path err_;
  std::shared_ptr<TempDir> dir_;
};

struct ProgramOptions {
  std::vector<std::pair<std::string, std::string>> env; // set in the child
  std::optional<std::filesystem::path> folder;          // its current folder
  std::optional<std::string> argv0;                     // in place of argv[0] (the path run)
  bool own_process_group = false; // as a shell starts a job, so a group signal stands for Ctrl+C
  // A terminal (a pseudo-terminal's slave) that becomes the child's
  // controlling terminal and standard input, in a session (and so a process
  // group) of its own: the child is its foreground job, and a Ctrl+C typed there reaches it as the
  // kernel sends it.
  std::optional<std::filesystem::path> terminal;
};

// The environment of a test program started again to run some of its own
// cases: all of them run, whatever shard of the cases this run is (the shard
// it inherits would leave them out and pass on no case at all).
inline std::vector<std::pair<std::string, std::string>>
all_shards(std::vector<std::pair<std::string, std::string>> env) {
  env.emplace_back("GTEST_TOTAL_SHARDS", "1");
  env.emplace_back("GTEST_SHARD_INDEX", "0");
  return env;
}

inline ProgramOptions with_env(std::vector<std::pair<std::string, std::string>> env) {
  ProgramOptions options;
  options.env = std::move(env);
  return options;
}

// Starts `argv[0]` (a path, never searched on PATH unless it has no slash)
// with standard input empty. Exit code 127 when it cannot start.
inline RunningProgram start_program(const std::vector<std::string>& argv,
                                    const ProgramOptions& options = {}) {
  auto dir = std::make_shared<TempDir>();
  std::filesystem::path out_file = *dir / "stdout";
  std::filesystem::path err_file = *dir / "stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (options.own_process_group && !options.terminal) {
      ::setpgid(0, 0);
      // A job a shell starts takes Ctrl+C as a job does, even when the test
      // runner was started with it ignored (as a script's background job is).
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGQUIT, SIG_DFL);
    }
    int in = -1;
    if (options.terminal) {
      ::setsid();
      in = ::open(options.terminal->c_str(), O_RDWR | O_CLOEXEC);
      if (in < 0 || ::ioctl(in, TIOCSCTTY, 0) != 0)
        ::_exit(127);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGQUIT, SIG_DFL);
    } else {
      in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : options.env)
      ::setenv(name.c_str(), value.c_str(), 1);
    if (options.folder && ::chdir(options.folder->c_str()) != 0)
      ::_exit(127);
    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    if (options.argv0)
      args[0] = const_cast<char*>(options.argv0->c_str());
    args.push_back(nullptr);
    ::execvp(argv[0].c_str(), args.data());
    ::_exit(127);
  }
  // Set on both sides, as shells do, so that no signal sent to the group
  // right after this can miss the child.
  if (pid > 0 && options.own_process_group && !options.terminal)
    ::setpgid(pid, pid);
  return RunningProgram(pid, out_file, err_file, std::move(dir),
                        options.own_process_group || options.terminal.has_value());
}

// Runs a program to its end (killed after `limit`, then code is -1).
inline ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {},
                              std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  RunningProgram running = start_program(argv, options);
  if (auto run = running.wait_for(limit))
    return *run;
  return {};
}

} // namespace tov::test
