#include "engine/download/ftp_source.hpp"

#include <mutex>

#include "base/co_try.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/worker.hpp"
#include "engine/ftp/ftp_target.hpp"
#include "engine/ftp/ftp_transfer.hpp"

namespace tov::download {

namespace {

// Replies that refuse the REST command itself.
bool refuses_command(std::uint16_t code) {
  return code == 500 || code == 501 || code == 502 || code == 504;
}

} // namespace

FtpSource::FtpSource(std::shared_ptr<ftp::FtpParams> params) : params_(std::move(params)) {}

FtpSource::FtpSource(std::shared_ptr<ftp::FtpParams> params, std::unique_ptr<ftp::FtpTransfer> first)
    : params_(std::move(params)) {
  auto replaced = params_->first_transfer.put(std::move(first));
}

// The first transfer holds the parameters, which would otherwise never be
// freed: it leaves them whatever happened to it.
FtpSource::~FtpSource() {
  workers_ended();
}

void FtpSource::workers_ended() {
  auto left = params_->first_transfer.take();
}

Task<OpenedRange> FtpSource::open_range(TransferContext& context, const FinalRequest&, std::uint64_t first,
                                        std::uint64_t) {
  // The transfer goes back to the job's pool through its finish().
  auto opened = co_await ftp::open_segment(context.size, params_, first, context.workers_cancel);
  if (!opened) {
    const auto* reply = opened.error().get_if<EngineError::FtpReply>();
    if (reply && first != 0 && context.ranges_verdict != 1 && refuses_command(reply->code)) {
      set_range_verdict(context, false);
      co_return std::unexpected(EngineError::NoRanges{});
    }
    co_return std::unexpected(std::move(opened).error());
  }
  if (first != 0)
    set_range_verdict(context, true);
  co_return std::unique_ptr<BodySource>(std::move(*opened));
}

Task<OpenedRange> FtpSource::open_whole(const TransferContext& context, const FinalRequest&,
                                        CancelToken cancel) {
  CO_TRY_ASSIGN(auto single, co_await ftp::open_segment(context.size, params_, 0, cancel));
  co_return std::unique_ptr<BodySource>(std::move(single));
}

std::string FtpSource::server_host(const FinalRequest& request) const {
  // The address's spelling (an IPv6 literal keeps its brackets), as the
  // learned connection limits know the host.
  return std::string(request.address.host_str().value_or(""));
}

} // namespace tov::download
