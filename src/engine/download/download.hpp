#pragma once
// The engine's entry for a new download: start_job picks the job's road by
// the address's scheme (FTP for ftp, ftps and ftpes, HTTP for everything
// else) and runs it as one task of the runtime; start_to_file is the same
// for an exact file path. Progress, stop and outcome go through the
// JobHandle (job.hpp).
//
// Threads: start_job and start_to_file may be called from any thread while
// the context's runtime runs; the job runs on that runtime.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <filesystem>
#include <optional>

#include "base/url.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/kept_answer.hpp"

namespace tov::download {

// The road of a new download: FTP or HTTP by the address's scheme. The kept
// answer is only read by the HTTP road.
DownloadPath download_path(std::optional<KeptAnswer> kept);

// Starts the download on the context's runtime, with the context's services;
// nothing has been sent when it returns.
JobHandle start_job(const EngineContextRef& context, JobRequest request, EngineSettings settings,
                    std::optional<KeptAnswer> kept);

// A download to exactly `file`, without extra headers.
JobHandle start_to_file(const EngineContextRef& context, url::Url address, std::filesystem::path file,
                        EngineSettings settings);

} // namespace tov::download
