#pragma once
// The request guard: what every request meets before any route. It refuses
// requests of a stopped run, for a host that is not this computer, and to
// the programming interface from a page of another origin.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/answers.hpp"

namespace tov::remote {

// Fixed for one run of the server.
struct GuardState {
  std::vector<std::string> hosts; // configured further host names
  std::uint64_t generation = 0;   // the run's number
};

// The guard's refusal of a request whose head is `request`, or none when it
// may go on. `current` is the service's run number now.
std::optional<Response> guard_refusal(const GuardState& state, std::uint64_t current,
                                      const http::request_header<>& request);

} // namespace tov::remote
