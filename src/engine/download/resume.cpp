/*
 * Continues a stored download as a job. resume_job checks the folder and reads the state file on
 * the caller's thread, then spawns resume_task, which awaits run_resume and records its outcome.
 * run_resume claims the target, then either finishes a target found complete or locks the part
 * file and reads the state again before it contacts the server. From that state it builds the
 * client, the route and the start, and hands them to run_ranged. The claim, the lock and the state
 * file's identity must all be in place before the transfer, since each step relies on the ones
 * before it.
 */
#include "engine/download/resume.hpp"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include "base/spawn_on.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/download_answer.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/download/ftp_source.hpp"
#include "engine/download/http_source.hpp"
#include "engine/download/job_client.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/ranged.hpp"
#include "engine/download/reserved_paths.hpp"
#include "engine/download/resume_checks.hpp"
#include "engine/download/resume_route.hpp"
#include "engine/download/target_naming.hpp"
#include "engine/download/verifier.hpp"
#include "engine/download/worker.hpp"
#include "engine/ftp/ftp_target.hpp"
#include "engine/ftp/ftp_url.hpp"
#include "platform/folders.hpp"

namespace tov::download {

namespace {

JobOutcome failed(EngineError error) {
  return std::unexpected(std::move(error));
}

// The checksum the user gave, else the one stored with the download.
std::optional<verify::Hash> expected_checksum(const EngineSettings& settings,
                                              const state::ResumeState& stored) {
  // When both are present the user's checksum wins outright; the two are not compared.
  return settings.checksum ? settings.checksum : stored.checksum;
}

// The part file is gone and the target has the stored size: the download
// finished before its state file could be deleted. A checksum, when one is
// expected, must match the target before it counts as finished.
Task<JobOutcome> complete_found(std::filesystem::path target, std::uint64_t size,
                                std::optional<verify::Hash> expected, std::shared_ptr<StateFile> state_file,
                                std::shared_ptr<JobShared> shared) {
  VerifyCalls calls;
  // The digest ignores the path it is handed and hashes the target, because no part file is left
  // to read here.
  calls.digest = [target](const std::filesystem::path&, verify::HashAlgo algo) {
    return verify::file_digest(target, algo);
  };
  auto verified = co_await verify_download(target, std::move(expected), shared, std::move(calls));
  if (!verified)
    co_return failed(std::move(verified).error());
  // Reached only after verification passed, so a target that fails its checksum keeps its state
  // file.
  auto remove = [state_file] { state_file->remove(); };
  co_await run_blocking(std::move(remove));
  set_status(*shared, k_finishing);
  co_return Completed{std::move(target), size};
}

// Asks the FTP server whether the stored file is still the same. The job's
// parameters, with the session back in their idle pool; when the server
// could not be reached for now, parameters with an empty pool (the
// transfer's sessions try again with their own retries).
Task<std::expected<std::shared_ptr<ftp::FtpParams>, EngineError>> check_ftp(const ResumeRoute& route,
                                                                            const EngineSettings& settings,
                                                                            const state::ResumeState& stored,
                                                                            CancelToken cancel) {
  const HeaderMap headers = job_headers(route.headers);
  auto check = co_await check_ftp_server(route.address, headers, settings, cancel);
  // Looked at before the result, so a cancelled job ends as Cancelled whatever the check itself
  // returned.
  if (cancel.stopped())
    co_return std::unexpected(EngineError::Cancelled{});
  if (!check) {
    if (!is_transient(check.error()))
      co_return std::unexpected(std::move(check).error());
    // The comparison below is skipped on this path. run_resume sets `known_file` on these
    // parameters as well, so the transfers still have the stored size and time to hold the
    // server's file against.
    co_return ftp_params_for(route.address, headers, settings);
  }
  if (auto same = compare_ftp_file(*check, stored, settings.ignore_mtime); !same)
    co_return std::unexpected(std::move(same).error());
  co_return check->params;
}

// The stored file, which each transfer of the resumed download must find.
ftp::KnownFile stored_file(const state::ResumeState& stored, bool ignore_mtime) {
  // A stored date that does not parse counts like a missing one: the transfer gets no known time
  // and has the size to go by.
  const std::optional<std::string>& time = stored.validators.last_modified;
  return known_file(stored.size, time ? parse_http_date(*time) : std::nullopt, ignore_mtime);
}

// The part file, locked, and the state as its last holder left it.
struct HeldPair {
  std::shared_ptr<PartFileHandle> part;
  state::StoredState stored;
};

// Opens and locks the part file first and reads the state second. In the other order a holder that
// was just stopping could still write newer cursors after the read, and this job would go on from
// old ones. For example, the first read may show a cursor at 100 while the last holder stopped at
// 500; the read under the lock gives 500.
std::expected<HeldPair, EngineError> hold_pair(const std::filesystem::path& target,
                                               const std::filesystem::path& state_path,
                                               const state::ResumeState& read, const DiskCalls& calls) {
  auto part = open_stored_part(target, state_path, read.size, calls.files);
  if (!part)
    return std::unexpected(std::move(part).error());
  auto again = state::read_state_file(state_path);
  if (!again)
    return std::unexpected(EngineError::BadState{again.error().message()});
  // The target was worked out from `read.dest`, and the part file's length was compared with
  // `read.size`. If either has changed, those checks were made for another download. Other fields
  // may differ, and the newer ones are used.
  if (again->state.dest != read.dest || again->state.size != read.size)
    return std::unexpected(resume_refused(state_path, "changed while it was being opened"));
  return HeldPair{std::move(*part), std::move(*again)};
}

} // namespace

std::expected<JobHandle, EngineError> resume_job(const EngineContextRef& context,
                                                 std::filesystem::path state_path, HeaderMap headers,
                                                 EngineSettings settings, std::optional<url::Url> sign_in) {
  // Made absolute at once: the job finds its files whatever the current
  // folder is later, and every text names them so.
  state_path = platform::absolute_path(state_path);
  // The folder is tested before the state file is read, so that a folder that is gone gives
  // DestinationUnavailable and not the reader's BadState.
  const std::filesystem::path folder = state_path.parent_path();
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return std::unexpected(disk::folder_unavailable(folder, errno));
  // stat succeeded here and left no errno to report, so ENOTDIR is given by hand. A link to a
  // folder passes, because stat follows links.
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(disk::folder_unavailable(folder, ENOTDIR));
  auto stored = state::read_state_file(state_path);
  if (!stored)
    return std::unexpected(EngineError::BadState{stored.error().message()});

  auto shared = bound_job_shared(context->runtime(), stored->state.url);
  // Set before the task runs, as for a new job (job.cpp).
  shared->limiter.set_rate(settings.speed_limit.value_or(0));
  CancelToken token;
  // Only `stored->state` is moved from; `stored->file` is a separate member and still valid when
  // it is read for `state_identity`.
  ResumeInput input{
      .settings = with_context(std::move(settings), context),
      .headers = std::move(headers),
      .stored = std::move(stored->state),
      .state_path = std::move(state_path),
      .state_identity = stored->file,
      .sign_in = std::move(sign_in),
      .worker = connection_worker,
  };
  // The task gets copies of `shared` and `token`, because the handle takes over the originals on
  // the next line.
  auto task = spawn_on(context->runtime(), shared->executor(), resume_task(std::move(input), shared, token));
  return JobHandle{std::move(shared), std::move(token), std::move(task)};
}

// The parameters are taken by value so that they live in the coroutine's frame after resume_job
// has returned. `shared` is copied into run_resume because it is needed again to record the
// outcome.
Task<JobOutcome> resume_task(ResumeInput input, std::shared_ptr<JobShared> shared, CancelToken cancel) {
  JobOutcome outcome = co_await run_resume(std::move(input), shared, std::move(cancel));
  record_outcome(*shared, outcome);
  co_return outcome;
}

Task<JobOutcome> run_resume(ResumeInput input, std::shared_ptr<JobShared> shared, CancelToken cancel) {
  EngineSettings settings = std::move(input.settings);
  // A reference into the coroutine's own parameter, not a copy: once `input.stored` is replaced
  // under the lock, every later use of `stored` sees the newer state.
  const state::ResumeState& stored = input.stored;
  const std::filesystem::path& state_path = input.state_path;

  if (stored.asked_as_tov && settings.own_user_agent)
    settings.user_agent = *settings.own_user_agent;

  auto find_target = [state_path, dest = stored.dest] { return resume_target(state_path, dest); };
  const std::optional<std::filesystem::path> found = co_await run_blocking(std::move(find_target));
  if (!found)
    co_return failed(resume_refused(state_path, "does not belong to the file it names"));
  const std::filesystem::path& target = *found;
  // Claimed before the finished check, so no other download in this program can take the target
  // between the two. The claim covers this program; the lock on the part file covers other
  // processes.
  auto claim = settings.context->reserved_paths().reserve(target);
  if (!claim)
    co_return failed(EngineError::InUse{target});

  const std::optional<verify::Hash> expected = expected_checksum(settings, stored);
  // Must come before hold_pair, which opens only an existing part file: a download that had
  // finished would otherwise be refused for lacking one.
  auto done_check = [target, size = stored.size] { return finished_already(target, size); };
  if (co_await run_blocking(std::move(done_check))) {
    auto state_file = std::make_shared<StateFile>(state_path, input.state_identity, disk_calls_of(settings));
    co_return co_await complete_found(target, stored.size, expected, std::move(state_file), shared);
  }

  // Nothing is asked of the server before this job holds the files.
  const DiskCalls& disk = disk_calls_of(settings);
  // The target, the path and the state are copied for the blocking pool. `disk` is captured by
  // reference, which holds because this frame stays suspended until the call ends.
  auto hold = [target, state_path, read = stored, &disk] {
    return hold_pair(target, state_path, read, disk);
  };
  auto held = co_await run_blocking(std::move(hold));
  if (!held)
    co_return failed(std::move(held).error());
  std::shared_ptr<PartFileHandle> part_file = std::move(held->part);
  input.stored = std::move(held->stored.state);
  // Takes the identity from the second read. The last holder may have replaced the file since the
  // first, and the job may only replace or remove the file it really read.
  auto state_file = std::make_shared<StateFile>(state_path, held->stored.file, disk);

  // The password goes into this copy; `stored.url` stays without one.
  const url::Url asked = with_sign_in(stored.url, input.sign_in);
  // One set shared by the client, the route and the HTTP source; resume_route looks up in it
  // whether the job's post became a GET.
  auto redirected = std::make_shared<server::RedirectSet>();
  auto client = job_client(settings, asked, redirected, shared->server_cell());
  if (!client)
    co_return failed(std::move(client).error());

  // The query mostly holds references into this frame, so `client` must not be moved from until
  // resume_route has been awaited.
  RouteQuery query{
      .settings = settings,
      .stored = stored,
      .asked = asked,
      .final_url = with_sign_in(stored.final_url, input.sign_in),
      .extra_headers = input.headers,
      .client = *client,
      .redirected = redirected,
      .cancel = cancel,
  };
  ResumeRoute route = co_await resume_route(std::move(query));

  // Judged by the address the route reached, not the stored one, which may have led to another
  // scheme.
  const bool is_ftp = is_ftp_address(route.address);
  std::shared_ptr<ftp::FtpParams> ftp_params;
  if (is_ftp) {
    auto checked = co_await check_ftp(route, settings, stored, cancel);
    if (!checked)
      co_return failed(std::move(checked).error());
    ftp_params = std::move(*checked);
    ftp_params->known_file = stored_file(stored, settings.ignore_mtime);
  }

  log_line(*shared, resuming_line(bytes_on_disk(stored.segments), stored.size, route.address));

  // Stored segments that cannot be used end the job here, before it is shown as downloading.
  auto start = Start::resumed(stored, state_path, settings);
  if (!start)
    co_return failed(std::move(start).error());
  mark_downloading(*shared, target, stored.size, true);

  // `file_time` is read from `start` now, because `start` is moved into run_ranged below.
  RangedJob job{.settings = settings,
                .shared = shared,
                .cancel = cancel,
                .checksum = expected,
                .file_time = resume_file_time(settings.set_creation_date, start->validators.last_modified),
                .worker = input.worker};
  std::shared_ptr<RangeSource> source;
  if (is_ftp) {
    source = std::make_shared<FtpSource>(std::move(ftp_params));
    route.body = nullptr; // nothing is posted to an FTP server
  } else {
    source = std::make_shared<HttpSource>(std::move(*client), redirected, std::move(route.requested));
  }
  FinalRequest workers_request{std::move(route.headers), route.address, std::move(route.body), 0};
  // The claim on the target is `claim`'s, held to the end of this task.
  PartFile part{target, TargetClaim{}, std::move(part_file), std::move(state_file)};
  // Awaited here rather than handed back as a task: `part` is passed as a named local, and it and
  // `claim` must live until the transfer has ended.
  co_return co_await run_ranged(std::move(*start), std::move(source), std::move(workers_request), part,
                                std::move(job));
}

} // namespace tov::download
