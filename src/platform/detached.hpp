#pragma once
// Starting a program that outlives its starter: its own session (no signal
// meant for the starter's group reaches it), standard streams on /dev/null,
// arguments passed as a list (never through a shell). The starter does not
// become its parent, so nothing has to wait for it.
//
// Threads: any; starting blocks only until the program has been executed.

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
Result<DetachedProcess> start_detached(const std::filesystem::path& program,
                                       const std::vector<std::string>& args,
                                       const std::optional<std::vector<std::string>>& env = std::nullopt);

// Whether the process has ended, without waiting; false when unknown.
bool has_ended(const DetachedProcess& process);

} // namespace tov::platform
