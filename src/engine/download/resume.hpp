#pragma once
// Continuing a stored download. A download that stopped before its end left
// its part file T + ".tov.part" and its resume state file T + ".tov.json"
// beside its target T. resume_job reads the state file and starts a job
// whose task checks that the stored state still fits the disk (and, for FTP,
// the server), rebuilds the planner from the stored segments and runs the
// same transfer, verification and finishing as a new download. A resume
// never starts a download over: every mismatch ends the job with an error
// saying what did not fit, and both files stay as they are.
//
// Signing in: the state file never holds a password (the user name stays).
// The caller hands in the address it knows the download by (`sign_in`,
// usually the download's own address from the list); when that address
// carries a password and names the same scheme, host, port and user as the
// stored address, the resume asks the stored address with that password, and
// the stored final address too when it names the same server and user. In
// every other case the resume goes on without a password: a password is
// never handed to another server.
//
// A target found complete while its part file is gone counts as finished
// only after a stored or given checksum matches it.
//
// One process at a time: the job locks the part file before anything else
// is asked or written, so a second resume (or a download to the same
// target) in another process ends at once with InUseElsewhere and changes
// nothing. Once it holds the lock, the job reads the state file again: it is
// the one the last holder left.
//
// Threads: resume_job is called from any thread, with the context's runtime
// running; it reads the state file at once (blocking briefly) and starts the
// job's task on that runtime, on a strand of the job's own that owns its
// state (job_shared.hpp); its disk work runs on the blocking pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"

namespace tov::download {

// Resumes the download whose resume state file is `state_path`, spelled in
// any way that reaches it (relative to the current folder, absolute, through
// links); texts name it as an absolute path. `headers`
// go with every request of the job. Fails at once, with no job, when the
// state file's folder is not an available folder (DestinationUnavailable)
// or the state file cannot be used (BadState with the reader's text). The job
// runs on the context's runtime with its services.
std::expected<JobHandle, EngineError> resume_job(const EngineContextRef& context,
                                                 std::filesystem::path state_path, HeaderMap headers,
                                                 EngineSettings settings,
                                                 std::optional<url::Url> sign_in = std::nullopt);

// What a resumed job's task works from.
struct ResumeInput {
  EngineSettings settings;
  HeaderMap headers;
  state::ResumeState stored;
  std::filesystem::path state_path; // absolute
  // Which file the state was read from: the only one the job may remove or
  // replace.
  i18n::FileIdentity state_identity;
  std::optional<url::Url> sign_in;
  // The transfer's connection worker; connection_worker unless a test hands
  // in its own.
  Worker worker;
};

// The job's task: run_resume, then the final log line and status.
Task<JobOutcome> resume_task(ResumeInput input, std::shared_ptr<JobShared> shared, CancelToken cancel);

// The checks, the transfer, the verification and the finishing of a
// resumed download.
Task<JobOutcome> run_resume(ResumeInput input, std::shared_ptr<JobShared> shared, CancelToken cancel);

} // namespace tov::download
