/*
 * Passes the console's downloads on to the engine, one function for a new job and one for a stored
 * one. Both hand back the `JobHandle` that `run_download` then watches.
 */
#include "cli/job_start.hpp"

#include "engine/download/download.hpp"
#include "engine/download/resume.hpp"

namespace tov::cli {

download::JobHandle start_engine_job(const download::EngineContextRef& context, download::JobRequest request,
                                     download::EngineSettings settings) {
  return download::start_job(context, std::move(request), std::move(settings), std::nullopt);
}

std::expected<download::JobHandle, std::string> resume_engine_job(const download::EngineContextRef& context,
                                                                  const std::filesystem::path& state,
                                                                  download::HeaderMap headers,
                                                                  download::EngineSettings settings,
                                                                  std::optional<url::Url> sign_in) {
  auto handle =
      download::resume_job(context, state, std::move(headers), std::move(settings), std::move(sign_in));
  // The engine's error is reduced to its message here, so callers need only wrap a string in a
  // `RunError`.
  if (!handle)
    return std::unexpected(handle.error().message());
  // Moved, because the handle carries the job's task, which `run_download` later moves out.
  return std::move(*handle);
}

} // namespace tov::cli
