#pragma once
// Private to engine/download: only its own files include this header.
// The HTTP download path of a job (http and https addresses): it turns the
// job's request into one answer it trusts (the kept answer of the
// file-information window when it is fresh, else a new first request,
// through a debrid account when one unlocks the address), learns the size,
// the ranges, the validators and the name from it, prepares the target and
// its part file, fetches the body as one stream (size unknown, or the server
// turned out not to serve ranges) or through the transfer runner's
// connections, verifies the file and gives it its final name.
//
// Threads: runs inside the job's task, on the job's strand, which owns the
// job's state (job_shared.hpp); blocking disk work goes to the blocking pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/first_steps.hpp"
#include "engine/download/job.hpp"
#include "engine/download/kept_answer.hpp"
#include "engine/download/worker_body.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

inline constexpr std::string_view k_continuing_text =
    "Connection 1: continuing from the answer the file's information window got";

Task<JobOutcome> http_download(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                               std::shared_ptr<JobShared> shared, CancelToken cancel);

} // namespace tov::download
