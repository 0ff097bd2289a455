#pragma once
// The settings block every download job, probe and HTTP client of the engine
// takes, copied into each job when it starts. Copies share the parts that
// stand for one thing across jobs (the shared limiter, the host table, the
// save pause lock, the part-file hook); everything else is copied.
//

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/core/disk_calls.hpp"
#include "engine/core/hosts.hpp"
#include "engine/core/limiter.hpp"
#include "engine/core/verify.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/download/unlock.hpp"
#include "engine/net/net.hpp"
#include "engine/net/proxy.hpp"
#include "i18n/save.hpp"

namespace tov::download {

class EngineContext;

// Called once with a new part file's path, right after it is created.
using PartFileHook = std::function<void(const std::filesystem::path&)>;

// Holding the lock shared keeps the state saver from writing; `wait` is how
// long it waits for it.
struct SavePause {
  std::shared_ptr<std::shared_mutex> lock;
  std::chrono::nanoseconds wait{0};
};

inline constexpr std::string_view k_default_user_agent =
    "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko";

struct EngineSettings {
  // Bytes per second of the job's own limiter; none: unlimited.
  std::optional<std::uint64_t> speed_limit;
  std::string user_agent = std::string(k_default_user_agent);
  // Trusted besides the system's roots (DER).
  std::vector<std::vector<std::uint8_t>> extra_roots;
  // The product's own user agent, for servers that refuse the browser one.
  std::optional<std::string> own_user_agent;
  // What the finished file must match.
  std::optional<verify::Hash> checksum;
  // The download's own earlier copy at its target (a download done again
  // from the start), which the finished file takes the place of. Anything
  // else found there stays, and the file takes a free name beside it.
  std::optional<i18n::FileIdentity> replaces;
  std::chrono::nanoseconds connect_timeout = std::chrono::seconds(30);
  std::chrono::nanoseconds read_timeout = std::chrono::seconds(30);
  std::chrono::nanoseconds save_check_interval = std::chrono::seconds(2);
  std::optional<SavePause> save_pause;
  // Bytes a connection asks again in front of its range.
  std::uint64_t overlap = 64;
  // Present: every request is a POST carrying it.
  std::optional<std::string> body;
  PartFileHook part_file_hook;
  // Transient failures of one connection tried again.
  std::uint32_t retries = 5;
  bool reconnect_slow = true;
  bool ignore_mtime = false;
  bool set_creation_date = false;
  bool ftp_passive = true;
  // The network adapter every connection goes through; copied into each
  // client and resolver the job builds.
  net::AdapterBinding adapter;
  // How the job's requests reach the network: the user's proxy and DNS.
  // The system's proxy by default, as curl, wget and aria2c take it (the
  // proxy variables and no_proxy); the application fills it from its
  // settings.
  proxy::ProxyChoice proxy = proxy::System{};
  dns::DnsChoice dns;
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
  // Addresses the resolver gives for these names instead of asking DNS.
  std::vector<dns::HostOverride> hosts;
  // A signed-in debrid account asked to unlock the address before the first
  // request; none: the address is asked directly.
  std::shared_ptr<AccountUnlocker> unlocker;
  // The job's disk calls; none: the system's. They must outlive every job
  // started with them (the copies in a job's settings keep them).
  std::shared_ptr<const DiskCalls> disk_calls;
  // The program's engine context (engine_context.hpp): the multi, resolver
  // and auto-config runner the job's clients use. The entry points that
  // start or resume a job set it; a client made without it fails.
  std::shared_ptr<const EngineContext> context;
};

inline const DiskCalls& disk_calls_of(const EngineSettings& settings) {
  return settings.disk_calls ? *settings.disk_calls : DiskCalls::system();
}

// The engine's defaults: the system's proxy, no adapter, 1 s retry base, 12,288-byte pieces, 8
// connections, no shared limiter, no host table.
EngineSettings default_settings();

} // namespace tov::download
