#pragma once
// Private to engine/download: only its own files include this header.
// Where the bytes of a transfer over ranges come from: the connection
// workers, the runner and the pipeline ask a RangeSource, never the protocol.
// HttpSource (http_source.hpp) and FtpSource (ftp_source.hpp) implement it.
//
// Threads: one source is shared by the workers of a transfer; they run on
// the job's strand, so calls never run at once, but they interleave at each
// wait: an implementation keeps no state that a call changes across a wait.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/writer.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

struct TransferContext;
struct FinalRequest;

using OpenedRange = std::expected<std::unique_ptr<BodySource>, EngineError>;

// The address, headers and body a re-check found the job's own address to
// lead to now.
struct MovedRequest {
  url::Url address;
  http::HeaderMap headers;
  std::shared_ptr<const http::Bytes> body;
};

class RangeSource {
public:
  virtual ~RangeSource() = default;

  // Bytes first..end-1 of `request`, once the server's answer passed the
  // checks (which also settle the transfer's ranges verdict); NoRanges when
  // the server shows it serves no ranges.
  virtual Task<OpenedRange> open_range(TransferContext& context, const FinalRequest& request,
                                       std::uint64_t first, std::uint64_t end) = 0;

  // The whole file from byte 0 as one stream, for a server that turned out
  // to ignore ranges; `request` is the one the transfer started with, and
  // `cancel` the job's token (the workers' one is stopped by then).
  virtual Task<OpenedRange> open_whole(const TransferContext& context, const FinalRequest& request,
                                       CancelToken cancel) = 0;

  // The host whose connection limits the transfer learns and obeys.
  virtual std::string server_host(const FinalRequest& request) const = 0;

  // Whether the job's own address differs from the one the transfer uses,
  // so that a failing address may be asked again where it leads now.
  virtual bool may_recheck() const { return false; }

  // Asks the job's own address where it leads now: none when that cannot be
  // told (or a stop came).
  virtual Task<std::optional<MovedRequest>> locate(TransferContext& context);

  // The workers have all ended: whatever the source kept for them goes.
  virtual void workers_ended() {}
};

} // namespace tov::download
