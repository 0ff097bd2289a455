#pragma once
// The settings block every download job, probe and HTTP client of the engine
// takes, copied into each job when it starts. Only the fields the network
// layer reads so far are here; the engine adds the rest.

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/hosts.hpp"
#include "engine/limiter.hpp"
#include "engine/net.hpp"

namespace tov::download {

struct EngineSettings {
  // The network adapter every connection goes through; copied into each
  // client and resolver the job builds.
  net::AdapterBinding adapter;
  // The base of the exponential wait between tries.
  std::chrono::nanoseconds retry_base = std::chrono::seconds(1);
  // The smallest piece the planner cuts; 0 counts as 1.
  std::uint64_t min_split = 12'288;
  // Connections per download; brought into 1..128, 0 counting as 1.
  std::uint32_t connections = 8;
  // A speed limit shared by several jobs, passed after the job's own.
  std::shared_ptr<limiter::Limiter> shared_limiter;
  // The application's table of learned per-host limits; none: nothing is
  // learned or applied.
  std::shared_ptr<hosts::HostLimitTable> host_limits;
};

// The engine's defaults: no adapter, 1 s retry base, 12,288-byte pieces, 8
// connections, no shared limiter, no host table.
EngineSettings default_settings();

} // namespace tov::download
