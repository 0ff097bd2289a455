#include "engine/download/download.hpp"

#include "engine/download/connection_entry.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/download/http_download.hpp"
#include "engine/download/job_shared.hpp"

namespace tov::download {

namespace {

Task<JobOutcome> take_road(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                           std::shared_ptr<JobShared> shared, CancelToken cancel) {
  // Both roads claim their target in the context's registry.
  if (!settings.context)
    co_return std::unexpected(EngineError::io(Error("a download runs with the program's engine context")));
  if (is_ftp_address(request.address)) {
    kept.reset();
    co_return co_await ftp_download(std::move(request), std::move(settings), std::move(shared),
                                    std::move(cancel));
  }
  co_return co_await http_download(std::move(request), std::move(settings), std::move(kept),
                                   std::move(shared), std::move(cancel));
}

// A job that fails leaves no connection looking as if it were still on its
// way: a failure before any worker (a 404, a refused FTP file) is the first
// request's connection's too. A stop is no failure of a connection.
Task<JobOutcome> run_road(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                          std::shared_ptr<JobShared> shared, CancelToken cancel) {
  JobOutcome outcome =
      co_await take_road(std::move(request), std::move(settings), std::move(kept), shared, std::move(cancel));
  if (!outcome && !outcome.error().is<EngineError::Cancelled>())
    connections_end_on(*shared, outcome.error());
  co_return outcome;
}

} // namespace

DownloadPath download_path(std::optional<KeptAnswer> kept) {
  return [kept = std::move(kept)](JobRequest request, EngineSettings settings,
                                  std::shared_ptr<JobShared> shared, CancelToken cancel) mutable {
    return run_road(std::move(request), std::move(settings), std::move(kept), std::move(shared),
                    std::move(cancel));
  };
}

JobHandle start_job(const EngineContextRef& context, JobRequest request, EngineSettings settings,
                    std::optional<KeptAnswer> kept) {
  return start_job(context->runtime(), std::move(request), with_context(std::move(settings), context),
                   download_path(std::move(kept)));
}

JobHandle start_to_file(const EngineContextRef& context, url::Url address, std::filesystem::path file,
                        EngineSettings settings) {
  return start_job(context, JobRequest{Destination::file(std::move(file)), {}, std::move(address)},
                   std::move(settings), std::nullopt);
}

} // namespace tov::download
