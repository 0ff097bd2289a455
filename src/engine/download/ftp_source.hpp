#pragma once
// Private to engine/download: only its own files include this header.
// The FTP source of a transfer over ranges: each range is a transfer from an
// offset (REST) on a pooled or new session of the job. A server that
// refuses REST before ranges were seen to work serves no ranges. The job's
// first transfer, opened at offset 0 before the workers start, waits in the
// job's record for the worker that asks for byte 0, until the workers end.
//
// Threads: see range_source.hpp; the parameters guard their own pool and
// first-transfer slot.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>

#include "engine/download/range_source.hpp"

namespace tov::ftp {
struct FtpParams;
class FtpTransfer;
} // namespace tov::ftp

namespace tov::download {

class FtpSource final : public RangeSource {
public:
  explicit FtpSource(std::shared_ptr<ftp::FtpParams> params);
  // `first`: the job's transfer from byte 0, for the worker that asks for it.
  FtpSource(std::shared_ptr<ftp::FtpParams> params, std::unique_ptr<ftp::FtpTransfer> first);
  ~FtpSource() override;
  FtpSource(const FtpSource&) = delete;
  FtpSource& operator=(const FtpSource&) = delete;

  Task<OpenedRange> open_range(TransferContext& context, const FinalRequest& request, std::uint64_t first,
                               std::uint64_t end) override;
  Task<OpenedRange> open_whole(const TransferContext& context, const FinalRequest& request,
                               CancelToken cancel) override;
  std::string server_host(const FinalRequest& request) const override;
  // The first transfer, when no worker took it, is closed.
  void workers_ended() override;

private:
  std::shared_ptr<ftp::FtpParams> params_;
};

} // namespace tov::download
