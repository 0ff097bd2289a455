/*
 * Learns an FTP file's size and name on one session, using the same parameters and query as a
 * download but starting no transfer and opening no part file.
 */
#include "engine/download/ftp_probe.hpp"

#include "base/co_try.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/ftp/ftp_features.hpp"
#include "engine/ftp/ftp_pool.hpp"
#include "engine/ftp/ftp_url.hpp"

namespace tov::ftp {

Task<std::expected<FtpProbe, download::EngineError>> probe_ftp(url::Url address, download::HeaderMap headers,
                                                               download::EngineSettings settings,
                                                               CancelToken cancel) {
  auto parsed = download::ftp_params_for(address, headers, settings);
  if (!parsed)
    co_return std::unexpected(std::move(parsed).error());
  // Held here for the whole probe, because both the query and the return of the session need the
  // target and its pool.
  std::shared_ptr<FtpTarget> target = std::move(*parsed);
  CO_TRY_ASSIGN(auto queried, co_await open_and_query(target, cancel));
  // The probe's target ends with the probe, and its pool with it.
  return_connection(*target, std::move(queried.session));
  // The name comes from the address alone, so it is there even when the size is empty.
  co_return FtpProbe{queried.facts.size,
                     naming::content_disposition_name(std::nullopt, file_address(address))};
}

} // namespace tov::ftp
