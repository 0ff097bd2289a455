#pragma once
// Private to engine/download: only its own files include this header.
// The FTP side of the address probe: what the file-information window shows
// of an ftp, ftps or ftpes address before it is added (its size and the name
// it would be saved under), learnt on one session without creating a job.
//
// Threads: one task; it owns the target and the session it makes.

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

namespace tov::ftp {

struct FtpProbe {
  std::optional<std::uint64_t> size; // when the server answered SIZE
  std::string name;                  // the address's last path segment, decoded
};

// Logs in, asks the features, size and time, and closes the session.
Task<std::expected<FtpProbe, download::EngineError>> probe_ftp(url::Url address, download::HeaderMap headers,
                                                               download::EngineSettings settings,
                                                               CancelToken cancel);

} // namespace tov::ftp
