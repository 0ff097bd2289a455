#pragma once
// Where the console's downloads meet the engine: starting a new job and
// continuing a stored one.
//
// Threads: any, while the context's runtime runs; the job runs on it.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/url.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"

namespace tov::cli {

// Starts the engine's job for the request with the context's services.
download::JobHandle start_engine_job(const download::EngineContextRef& context, download::JobRequest request,
                                     download::EngineSettings settings);

// Continues the download of a resume state file, signing in with the
// password of `sign_in` where it names the stored server and user; the error
// is the reason the file cannot be used, as a sentence.
std::expected<download::JobHandle, std::string>
resume_engine_job(const download::EngineContextRef& context, const std::filesystem::path& state,
                  download::HeaderMap headers, download::EngineSettings settings,
                  std::optional<url::Url> sign_in = std::nullopt);

} // namespace tov::cli
