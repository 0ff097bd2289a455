/*
 * Recognises the three FTP schemes, and answers both a download job and a server check with one
 * fixed I/O error, without opening a connection or using the arguments.
 */
#include "engine/ftp_download.hpp"

namespace tov::download {

namespace {

EngineError not_built() { return EngineError::io(Error("FTP transfers are not in this build yet")); }

} // namespace

bool is_ftp_address(const url::Url& address) {
  const auto scheme = address.scheme();
  return scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

Task<JobOutcome> ftp_download(JobRequest request, EngineSettings settings, std::shared_ptr<JobShared> shared,
                              CancelToken cancel) {
  (void)request, (void)settings, (void)shared, (void)cancel;
  // Returned through the Task, so a caller handles it like the error of any other failed job.
  co_return std::unexpected(not_built());
}

Task<std::expected<FtpCheck, EngineError>> check_ftp_server(url::Url address, HeaderMap headers,
                                                            EngineSettings settings, CancelToken cancel) {
  (void)address, (void)headers, (void)settings, (void)cancel;
  co_return std::unexpected(not_built());
}

} // namespace tov::download
