#include "engine/download/worker_ftp.hpp"

#include "base/co_try.hpp"
#include "engine/ftp/ftp_target.hpp"
#include "engine/ftp/ftp_transfer.hpp"

namespace tov::download {

Task<std::expected<std::unique_ptr<BodySource>, EngineError>> open_ftp_range(TransferContext& context,
                                                                             std::uint64_t first) {
  // The transfer goes back to the job's pool through its finish().
  CO_TRY_ASSIGN(auto transfer,
                co_await ftp::open_segment(context.size, context.ftp, first, context.workers_cancel));
  co_return std::unique_ptr<BodySource>(std::move(transfer));
}

} // namespace tov::download
