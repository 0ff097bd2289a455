#pragma once
// The probe of an address before it is added: the file-information window
// asks it once for the file's size, the name it would be saved under and the
// server behind it, without creating a job. FTP addresses take the FTP
// probe; every other address takes the first steps of a job's HTTP path.
// An HTTP answer that can start the download is kept open in the result, so
// that the job started afterwards reads on from it (start_job takes it).
//
// Threads: one task; the probe owns what it makes until it returns. A stop
// of the token ends it with Cancelled and closes what it opened.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/kept_answer.hpp"
#include "engine/net/server.hpp"

namespace tov::download {

struct ProbeResult {
  std::optional<std::uint64_t> size;
  // The file name chosen for the download.
  std::string name;
  // Where the answer came from after redirects and site resolution; the
  // address itself for FTP.
  url::Url final_address;
  // Who served the file; none for FTP.
  std::optional<server::ServerReport> server;
  // HTTP only: the answer (body unread) with its client, when the download
  // can start from it: a 200, or a 206 from byte 0.
  std::optional<KeptAnswer> open_answer;
};

// `headers` are the extra request headers the download would send.
Task<std::expected<ProbeResult, EngineError>> probe_address(url::Url address, HeaderMap headers,
                                                            EngineSettings settings, CancelToken cancel);

// The new-download window's look at an address: probe_address's result,
// handed back as it came; an open answer in it can start the download.
Task<std::expected<ProbeResult, EngineError>> probe(url::Url address, HeaderMap headers,
                                                    EngineSettings settings, CancelToken cancel);

} // namespace tov::download
