/*
 * Answers a request for an FTP range with an I/O error at once, using neither the context nor the
 * offset.
 */
#include "engine/worker_ftp.hpp"

namespace tov::download {

Task<std::expected<std::unique_ptr<BodySource>, EngineError>> open_ftp_range(TransferContext& context,
                                                                             std::uint64_t first) {
  (void)context;
  (void)first;
  co_return std::unexpected(EngineError::io(Error("FTP transfers are not in this build yet")));
}

} // namespace tov::download
