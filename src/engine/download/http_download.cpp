#include "engine/download/http_download.hpp"

#include <algorithm>
#include <chrono>

#include "base/co_try.hpp"
#include "engine/download/answer_body.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/download_request.hpp"
#include "engine/download/first_answer.hpp"
#include "engine/download/first_request.hpp"
#include "engine/download/job_client.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/target_naming.hpp"
#include "engine/download/transfer_setup.hpp"
#include "engine/download/verifier.hpp"
#include "engine/download/worker.hpp"
#include "engine/download/writer.hpp"

namespace tov::download {

namespace {

using Outcome = std::expected<void, EngineError>;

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
  UnlockLog log = [shared](std::string text) { log_line(*shared, std::move(text)); };
  SendFirst send = [shared, cancel](const http::Client& client, const RequestTemplate& asked,
                                    const EngineSettings& with) {
    return first_request(client, asked, with, shared, cancel);
  };
  FirstSteps steps{shared->server_cell(), std::move(log), std::move(send)};
  RequestTemplate asked{request.address, request_headers(request.headers), request_body(settings)};
  co_return co_await ask_first(std::move(asked), settings, std::move(steps), cancel);
}

Task<std::expected<std::uint64_t, EngineError>>
write_stream(std::shared_ptr<http::Response> answer, const PartFile& part, const EngineSettings& settings,
             std::shared_ptr<JobShared> shared, CancelToken cancel) {
  std::unique_ptr<BodySource> body = std::make_unique<AnswerBody>(std::move(answer));
  co_return co_await write_body(std::move(body), part.file, std::move(shared), std::move(cancel),
                                settings.shared_limiter);
}

// The server does not serve ranges after all: the planner goes, and the file
// is fetched again from byte 0 as one stream from the final address.
Task<std::expected<std::uint64_t, EngineError>>
fall_back_to_one_stream(const AskedFirst& answered, const url::Url& final_address,
                        const http::HeaderMap& carried, std::shared_ptr<const http::Bytes> body,
                        const PartFile& part, const EngineSettings& settings,
                        std::shared_ptr<JobShared> shared, CancelToken cancel) {
  shared->plan().reset();
  set_resumable(*shared, k_not_resumable);
  CO_TRY_ASSIGN(auto again, co_await resolve_site(answered.client, final_address, carried,
                                                  settings.user_agent, std::move(body), cancel));
  if (again.answer.status() != 200)
    co_return std::unexpected(EngineError::Status{static_cast<std::uint16_t>(again.answer.status())});
  auto answer = std::make_shared<http::Response>(std::move(again.answer));
  co_return co_await write_stream(std::move(answer), part, settings, std::move(shared), std::move(cancel));
}

// The download up to its end; `part` holds the part file once there is one.
Task<JobOutcome> fetch(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                       std::shared_ptr<JobShared> shared, CancelToken cancel, std::optional<PartFile>& part) {
  shared->limiter.set_rate(settings.speed_limit.value_or(0));
  ensure_first_entry(*shared);

  std::optional<AskedFirst> answered;
  if (kept && kept_answer_fits(kept->asked, kept->received, request.address, clock::steady().now())) {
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

  http::Response& answer = answered->first.site.answer;
  const url::Url final_address = answer.url();
  identify_answer(*shared->server_cell(), answer);
  if (answered->link && answered->link->connection_limit.value_or(0) != 0)
    settings.connections = std::min(*answered->link->connection_limit, settings.connections);
  const auto take_over = take_over_time(answered->first.latency);

  auto facts =
      read_first_answer(answer.status(), answer.headers(), answer.size_hint(), final_address, settings);
  if (!facts)
    co_return std::unexpected(std::move(facts).error());
  log_line(*shared, connected_text(final_address, request.address, answer.status(), facts->size));

  http::HeaderMap carried = answered->first.site.headers;
  auto body =
      worker_body(settings, address_in_set(*answered->redirected, final_address.serialize()), carried);

  std::optional<std::string> link_name;
  if (answered->link)
    link_name = answered->link->name;
  const std::string proposed =
      naming::file_name_for(header_string(answer.headers(), "Content-Disposition"), final_address, link_name);
  CO_TRY_ASSIGN(auto opened, co_await open_part_file(request.destination, proposed, facts->size, settings,
                                                     target_naming()));
  part.emplace(std::move(opened));
  const std::filesystem::path target = part->target;
  mark_downloading(*shared, target, facts->size, facts->answered_partial);

  auto open_answer = std::make_shared<http::Response>(std::move(answer));
  std::uint64_t size = 0;
  if (!facts->size || *facts->size == 0) {
    CO_TRY_ASSIGN(auto written,
                  co_await write_stream(std::move(open_answer), *part, settings, shared, cancel));
    size = written;
  } else {
    size = *facts->size;
    install_planner(*shared, size, settings.min_split, take_over);
    state::ResumeState first_state{
        .version = 1,
        .url = request.address,
        .final_url = final_address,
        .dest = target,
        .size = size,
        .validators = facts->validators,
        .segments = {},
        .content_type = facts->content_type,
        .checksum = facts->checksum,
        .asked_as_tov = answered->asked_as_own,
        .final_get = settings.body.has_value() && body == nullptr,
    };
    auto context = make_transfer_context(TransferSetup{
        .settings = settings,
        .job = RequestedAddress{request.address, request_headers(request.headers)},
        .client = answered->client,
        .redirected = answered->redirected,
        .part_file = part->file,
        .state_file = part->state_file,
        .shared = shared,
        .job_cancel = cancel,
        .final_request = FinalRequest{carried, final_address, body, 0},
        .validators = facts->validators,
        .size = size,
        .ranges_advertised = facts->ranges,
        .answered_partial = facts->answered_partial,
        .target = target,
        .content_type = facts->content_type,
    });
    Worker worker = &connection_worker;
    Outcome transferred =
        co_await run_transfer(std::move(open_answer), std::move(first_state), std::move(context), worker);
    if (!transferred) {
      if (!transferred.error().is<EngineError::NoRanges>())
        co_return std::unexpected(std::move(transferred).error());
      // The state file went with the ranges: what follows cannot be resumed.
      CO_TRY_ASSIGN(auto written, co_await fall_back_to_one_stream(*answered, final_address, carried, body,
                                                                   *part, settings, shared, cancel));
      size = written;
    }
  }

  CO_TRY(co_await verify_download(target, facts->checksum, shared));

  // The claim on the target ends with `part`, after the rename.
  auto finish = [shared, file = std::move(part->file), state = part->state_file, target, size,
                 time = facts->file_time, &calls = disk_calls_of(settings).files]() mutable {
    return finish_file(*shared, std::move(file), *state, target, size, time, target_naming(), calls);
  };
  co_return co_await run_blocking(std::move(finish));
}

} // namespace

Task<JobOutcome> http_download(JobRequest request, EngineSettings settings, std::optional<KeptAnswer> kept,
                               std::shared_ptr<JobShared> shared, CancelToken cancel) {
  std::optional<PartFile> part;
  JobOutcome outcome =
      co_await fetch(std::move(request), std::move(settings), std::move(kept), shared, cancel, part);
  co_return co_await settle_part(std::move(part), std::move(outcome));
}

} // namespace tov::download
