#pragma once
// Starting a program that outlives its starter: its own session (no signal
// meant for the starter's group reaches it), standard streams on /dev/null,
// arguments passed as a list (never through a shell). The starter does not
// become its parent, so nothing has to wait for it.
//
// Threads: any; starting blocks only until the program has been executed.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {

struct DetachedProcess {
  pid_t pid = 0;
  UniqueFd handle; // a pidfd; invalid when the system gave none
};

// Fails with the reason the program could not be executed (its errno).
// `env` ("NAME=value" each) replaces the environment; none: this process's.
// `error_out`, when given, is the program's standard error instead of
// /dev/null.
Result<DetachedProcess> start_detached(const std::filesystem::path& program,
                                       const std::vector<std::string>& args,
                                       const std::optional<std::vector<std::string>>& env = std::nullopt,
                                       int error_out = -1);

// What a started program writes on its standard error while its starter
// waits for it, kept in memory (a memory file, never on disk). Once the
// starter has what it needs, `close_to_writes` seals it: the program's later
// writes fail instead of growing it for the rest of its run.
class ErrorCapture {
public:
  // Invalid when the system gives no memory file: the program's standard
  // error is then /dev/null as before.
  static ErrorCapture make();
  int fd() const { return fd_.get(); }
  // The first `limit` bytes written so far.
  std::string text(std::size_t limit = 4096) const;
  void close_to_writes();

private:
  UniqueFd fd_;
};

// Whether the process has ended, without waiting; false when unknown.
bool has_ended(const DetachedProcess& process);
// The same, waiting for its end at most `limit`.
bool has_ended_within(const DetachedProcess& process, std::chrono::milliseconds limit);

} // namespace tov::platform
