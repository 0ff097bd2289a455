/*
 * Runs one HTTP download from request to settled file. http_download owns the slot for the part
 * file and hands it to fetch, which gets a first answer (kept or newly asked), reads the file's
 * facts from it and opens the target. From there the body goes one of two ways: as a single stream
 * when the size is unknown or zero, or through run_ranged, which receives the still open answer
 * together with a source for more ranges. Both ways use the same JobShared for log, state and
 * snapshots. Steps that read the answer must come before the answer is moved into its shared
 * pointer.
 */
#include "engine/download/http_download.hpp"

#include <algorithm>
#include <chrono>

#include "base/co_try.hpp"
#include "engine/download/answer_body.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/download_request.hpp"
#include "engine/download/first_answer.hpp"
#include "engine/download/first_request.hpp"
#include "engine/download/http_source.hpp"
#include "engine/download/job_client.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/ranged.hpp"
#include "engine/download/target_naming.hpp"
#include "engine/download/writer.hpp"

namespace tov::download {

namespace {

using Outcome = std::expected<void, EngineError>;

// Makes sure connection 0 is listed before anything is sent. A default ConnectionEntry has id 0
// and the connecting state, so it needs no filling in. The search keeps an entry that is already
// there from being doubled; the snapshot is published in both cases.
void ensure_first_entry(JobShared& shared) {
  auto& connections = shared.state().connections;
  if (std::none_of(connections.begin(), connections.end(), [](const auto& entry) { return entry.id == 0; }))
    connections.push_back(ConnectionEntry{});
  shared.publish(Change::record);
}

// The job's first steps: its log, its server cell, and the first request
// with the job's retries.
Task<std::expected<AskedFirst, EngineError>> ask_for_job(const JobRequest& request, EngineSettings& settings,
                                                         std::shared_ptr<JobShared> shared,
                                                         CancelToken cancel) {
  // The three callbacks hold `shared` by value, so the job's record stays alive for as long as
  // ask_first keeps any of them.
  UnlockLog log = [shared](std::string text) { log_line(*shared, std::move(text)); };
  SendFirst send = [shared, cancel](const http::Client& client, const RequestTemplate& asked,
                                    const EngineSettings& with) {
    return first_request(client, asked, with, shared, cancel);
  };
  RetryUnlock retry_unlock = [shared, cancel](const EngineSettings& with, std::uint32_t attempt,
                                              EngineError refusal) {
    return before_retry(with, shared, attempt, std::move(refusal), cancel);
  };
  FirstSteps steps{shared->server_cell(), std::move(log), std::move(send), std::move(retry_unlock)};
  RequestTemplate asked{request.address, request_headers(request.headers), request_body(settings)};
  co_return co_await ask_first(std::move(asked), settings, std::move(steps), cancel);
}

// Takes over the answer and writes its body to the part file as one stream. `part` and `settings`
// are references, so the caller must keep them alive until the task ends; fetch does so by
// awaiting it at once.
Task<std::expected<std::uint64_t, EngineError>>
write_stream(std::shared_ptr<http::Response> answer, const PartFile& part, const EngineSettings& settings,
             std::shared_ptr<JobShared> shared, CancelToken cancel) {
  std::unique_ptr<BodySource> body = std::make_unique<AnswerBody>(std::move(answer));
  co_return co_await write_body(std::move(body), part.file, std::move(shared), std::move(cancel),
                                settings.shared_limiter);
}

// The download up to its end; `part` holds the part file once there is one.
Task<JobOutcome> fetch(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                       std::shared_ptr<JobShared> shared, CancelToken cancel, std::optional<PartFile>& part) {
  ensure_first_entry(*shared);

  std::optional<AskedFirst> answered;
  // A kept answer spares the job its first request. Its client, redirect set, link and server cell
  // are taken over with it, so later requests go on with the same client and the server is
  // recorded in the same cell.
  if (kept && kept_answer_fits(kept->asked, kept->received, request.address, clock::steady().now())) {
    for (std::string& note : kept->notes)
      log_line(*shared, std::move(note));
    log_text(*shared, k_continuing_text);
    shared->server_cell(kept->server_cell);
    answered.emplace(AskedFirst{FirstAnswer{std::move(kept->answer), kept->latency}, std::move(kept->client),
                                std::move(kept->redirected), std::move(kept->link), false});
  }
  kept.reset(); // a stale answer is dropped unread
  if (!answered) {
    CO_TRY_ASSIGN(auto asked, co_await ask_for_job(request, settings, shared, cancel));
    answered.emplace(std::move(asked));
  }

  // A reference into `answered`, valid only until the response is moved out below. The address is
  // copied because it is needed after that move.
  http::Response& answer = answered->first.site.answer;
  const url::Url final_address = answer.url();
  identify_answer(*shared->server_cell(), answer);
  // A missing or zero limit leaves the setting alone, and a limit can only lower it: with 8
  // connections set, a limit of 4 gives 4 and a limit of 16 still gives 8.
  if (answered->link && answered->link->connection_limit.value_or(0) != 0)
    settings.connections = std::min(*answered->link->connection_limit, settings.connections);
  const auto take_over = take_over_time(answered->first.latency);

  // Judged before a target is named or opened, so an answer refused here ends the job without a
  // part file.
  auto facts =
      read_first_answer(answer.status(), answer.headers(), answer.size_hint(), final_address, settings);
  if (!facts)
    co_return std::unexpected(std::move(facts).error());
  log_line(*shared, connected_text(final_address, request.address, answer.status(), facts->size));

  http::HeaderMap carried = answered->first.site.headers;
  // `carried` is passed here first and moved into the workers' request only at the end, so the two
  // steps must keep this order. The flag tells whether the final address is in the redirect set,
  // whose members were reached by redirects that dropped the post.
  auto body = worker_body(settings, host_in_set(*answered->redirected, final_address.serialize()), carried);

  std::optional<std::string> link_name;
  if (answered->link)
    link_name = answered->link->name;
  const std::string proposed =
      naming::file_name_for(header_string(answer.headers(), "Content-Disposition"), final_address, link_name);
  Naming names = target_naming(settings.context);
  CO_TRY_ASSIGN(auto opened, co_await open_part_file(request.destination, proposed, facts->size, settings,
                                                     std::move(names)));
  // From here on the caller's slot holds the part file, so every later return, failures included,
  // leaves it for settle_part.
  part.emplace(std::move(opened));
  const std::filesystem::path target = part->target;
  mark_downloading(*shared, target, facts->size, facts->answered_partial);

  RangedJob job{.settings = settings,
                .shared = shared,
                .cancel = cancel,
                .checksum = facts->checksum,
                .file_time = facts->file_time};
  // `answer` is moved from after this line: status, headers and size hint must all have been read
  // by now.
  auto open_answer = std::make_shared<http::Response>(std::move(answer));
  // Ranges need a known, non-zero size. An empty file has no last byte to name in a range: its end
  // is 0, and the last byte is reckoned as end minus one.
  if (!facts->size || *facts->size == 0) {
    CO_TRY_ASSIGN(auto written,
                  co_await write_stream(std::move(open_answer), *part, settings, shared, cancel));
    co_return co_await finish_download(*part, written, job);
  }
  // The record a resume starts from, with no segments yet. `final_get` is true only when the
  // settings have a body but worker_body gave none, so it must be worked out before `body` is
  // moved into the workers' request.
  state::ResumeState first_state{
      .version = 1,
      .url = request.address,
      .final_url = final_address,
      .dest = target,
      .size = *facts->size,
      .validators = facts->validators,
      .segments = {},
      .content_type = facts->content_type,
      .checksum = facts->checksum,
      .asked_as_tov = answered->asked_as_own,
      .final_get = settings.body.has_value() && body == nullptr,
  };
  Start start = Start::fresh(std::move(first_state), settings.min_split, take_over);
  // Only a partial answer sets the verdict to 1. What the headers say about ranges is passed on
  // separately as `ranges_advertised` and does not change it.
  start.ranges_verdict = facts->answered_partial ? 1 : 0;
  start.answered_partial = facts->answered_partial;
  start.ranges_advertised = facts->ranges;
  start.open_answer = std::move(open_answer);
  std::optional<RequestedAddress> requested;
  // Left empty when both addresses serialize alike. The source then reports that it cannot
  // recheck, and its locate returns nothing.
  if (final_address.serialize() != request.address.serialize())
    requested = RequestedAddress{request.address, request_headers(request.headers)};
  auto source = std::make_shared<HttpSource>(answered->client, answered->redirected, std::move(requested));
  FinalRequest workers_request{std::move(carried), final_address, std::move(body), 0};
  co_return co_await run_ranged(std::move(start), std::move(source), std::move(workers_request), *part,
                                std::move(job));
}

} // namespace

Task<JobOutcome> http_download(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                               std::shared_ptr<JobShared> shared, CancelToken cancel) {
  // Lives outside fetch because fetch can return early at many points; whichever one it takes,
  // settle_part still receives the part file, or an empty slot if none was opened.
  std::optional<PartFile> part;
  JobOutcome outcome =
      co_await fetch(std::move(request), std::move(settings), std::move(kept), shared, cancel, part);
  co_return co_await settle_part(std::move(part), std::move(outcome));
}

} // namespace tov::download
