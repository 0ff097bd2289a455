#pragma once
// Private to engine/download: only its own files include this header.
// Asks a download's own address, as cheaply as possible, where it leads now:
// the first byte only, through redirects and landing pages, accepted only as
// a partial answer for a file of exactly the expected size. Connection
// workers ask it when a failing address may have moved; the resume asks it
// for the current final address of a stored download.
//
// Threads: runs in the caller's task and takes no lock of the job.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/download/unlock.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

struct ProbeRequest {
  std::string user_agent;
  std::optional<std::string> body;
  std::uint64_t size = 0; // the size the file must have
  std::shared_ptr<AccountUnlocker> unlocker;
  http::Client client;
  url::Url address; // the download's own address
  http::HeaderMap headers;
  CancelToken cancel;
};

// The address that finally answered and the headers of the request that
// reached it, without Range.
struct RangeProbeResult {
  url::Url address;
  http::HeaderMap headers;
};

// Never fails: every failure, and a stop, gives none.
Task<std::optional<RangeProbeResult>> range_probe(ProbeRequest request);

} // namespace tov::download
