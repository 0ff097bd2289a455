#include "cli/job_start.hpp"

#include <cassert>

#include "engine/ftp_download.hpp"
#include "engine/resume.hpp"

namespace tov::cli {

namespace {

Task<download::JobOutcome> engine_path(download::JobRequest request, download::EngineSettings settings,
                                       std::shared_ptr<download::JobShared> shared, CancelToken cancel) {
  if (download::is_ftp_address(request.address))
    co_return co_await download::ftp_download(std::move(request), std::move(settings), std::move(shared),
                                              std::move(cancel));
  co_return std::unexpected(download::EngineError::io(Error("HTTP downloads are not in this build yet")));
}

} // namespace

download::JobHandle start_engine_job(download::JobRequest request, download::EngineSettings settings) {
  Runtime* runtime = Runtime::current();
  assert(runtime && "jobs start from a task of the runtime");
  return download::start_job(*runtime, std::move(request), std::move(settings), engine_path);
}

std::expected<download::JobHandle, std::string> resume_engine_job(const std::filesystem::path& state,
                                                                  download::HeaderMap headers,
                                                                  download::EngineSettings settings) {
  Runtime* runtime = Runtime::current();
  assert(runtime && "jobs start from a task of the runtime");
  auto handle = download::resume_job(*runtime, state, std::move(headers), std::move(settings));
  if (!handle)
    return std::unexpected(handle.error().message());
  return std::move(*handle);
}

} // namespace tov::cli
