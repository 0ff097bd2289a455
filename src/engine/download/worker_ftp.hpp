#pragma once
// Private to engine/download: only its own files include this header.
// The FTP side of a connection worker: a data stream of the job's file from
// an offset. The FTP client plugs in here; until it does, opening fails.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <memory>

#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/writer.hpp"

namespace tov::download {

// A data stream of the file from byte `first`, for a transfer whose `ftp`
// parameters are set; FtpReply when the server refuses.
Task<std::expected<std::unique_ptr<BodySource>, EngineError>> open_ftp_range(TransferContext& context,
                                                                             std::uint64_t first);

} // namespace tov::download
