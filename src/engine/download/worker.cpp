#include "engine/download/worker.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/wait.hpp"
#include "engine/core/hosts.hpp"
#include "engine/download/answer_body.hpp"
#include "engine/download/connection_entry.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/planner.hpp"
#include "engine/download/range_source.hpp"
#include "engine/download/read_range.hpp"
#include "engine/download/retry.hpp"

namespace tov::download {

namespace {

using E = EngineError;

std::optional<planner::SlotGrant> take_range(TransferContext& context, std::uint32_t number,
                                             std::optional<std::uint64_t> position) {
  JobShared& job = *context.shared;
  return planner::next_range(running_planner(job), number, position, context.clock->now());
}

// After the server turned out to ignore ranges: worker 0, whose answer runs
// on from byte 0, gets the rest of the file as its one slot when nothing
// else reached the disk. Whether worker 0 still holds a slot (it carries on
// alone).
bool leave_to_first_worker(JobShared& job) {
  planner::Planner& plan = running_planner(job);
  auto held_by_first = [](const planner::Slot& slot) { return slot.owned && slot.owner == 0; };
  if (!plan.slots.empty() && held_by_first(plan.slots.front()) &&
      std::all_of(plan.slots.begin() + 1, plan.slots.end(),
                  [](const planner::Slot& slot) { return slot.committed == slot.origin; })) {
    planner::Slot only = plan.slots.front();
    only.end = plan.total;
    plan.slots = {only};
    plan.min_split = std::numeric_limits<std::uint64_t>::max();
    return true;
  }
  return std::any_of(plan.slots.begin(), plan.slots.end(), held_by_first);
}

struct Held {
  std::uint32_t held = 0;        // slots held by workers
  std::uint32_t progressing = 0; // of which received since they were taken
};

Held count_held(JobShared& job) {
  const planner::Planner& plan = running_planner(job);
  Held count;
  for (const auto& slot : plan.slots)
    if (slot.owned) {
      ++count.held;
      count.progressing += slot.progressed ? 1 : 0;
    }
  return count;
}

// A connection that could not be made at all.
bool connect_failed(const EngineError& error) {
  if (const auto* http = error.get_if<E::Http>())
    return http->failure->connect_failed;
  if (const auto* net = error.get_if<E::Net>())
    return net->kind == NetKind::connect;
  return false;
}

// Bytes the job's connections have handed in so far.
std::uint64_t accepted_bytes(JobShared& job) {
  std::uint64_t sum = 0;
  for (const auto& slot : running_planner(job).slots)
    sum += slot.cursor - slot.origin;
  return sum;
}

// How long a connection that lost its server takes to see it, at the most.
constexpr std::chrono::milliseconds k_settle{250};

// Whether the other connections still receive once every connection that
// lost the same server has seen it: their bytes grow between two looks
// taken a moment apart, a moment after this failure. A server that went
// away (stopped, restarting, its network gone) stops them all; one that
// allows no more connections keeps serving them. None when stopped.
Task<std::optional<bool>> others_still_receive(TransferContext& context) {
  auto settled = co_await sleep(k_settle, context.workers_cancel);
  if (!settled)
    co_return std::nullopt;
  const std::uint64_t before = accepted_bytes(*context.shared);
  auto looked = co_await sleep(k_settle, context.workers_cancel);
  if (!looked)
    co_return std::nullopt;
  const bool receiving =
      accepted_bytes(*context.shared) > before && count_held(*context.shared).progressing > 0;
  co_return receiving;
}

// Refusals that can mean the server allows no more connections from us.
bool may_be_host_limit(const EngineError& error, bool others) {
  if (connect_failed(error))
    return others;
  if (const auto* status = error.get_if<E::Status>())
    return status->code == 403;
  if (error.is<E::Throttled>())
    return true;
  if (const auto* reply = error.get_if<E::FtpReply>())
    return reply->code == 421 || reply->code == 530;
  return false;
}

// Notes a refusal while others work; true when the host is now known to
// allow no more connections than are held, and this worker retires.
bool retire_for_host_limit(TransferContext& context, std::uint32_t number, Held count) {
  if (count.held == 0 || !context.settings.host_limits)
    return false;
  const std::string host = context.server_host();
  const hosts::Noted noted = hosts::note_refusal(*context.settings.host_limits, host, count.progressing);
  if (!noted.confirmed() || noted.limit > count.held)
    return false;
  log_line(*context.shared,
           fmt::format("Connection {}: {} allows {} connection(s) (learned)", number + 1, host, noted.limit));
  connection_limited(*context.shared, number, host, noted.limit);
  return true;
}

// Errors that say the address itself may have stopped leading to the file.
bool needs_recheck(const EngineError& error) {
  if (error.is<E::BotCheck>() || error.is<E::GotWebPage>())
    return true;
  if (const auto* status = error.get_if<E::Status>())
    return status->code == 401 || status->code == 403 || status->code == 404 || status->code == 410 ||
           status->code == 416;
  if (const auto* reply = error.get_if<E::FtpReply>())
    return reply->code == 530 || reply->code == 532 || reply->code == 550 || reply->code == 553;
  if (const auto* refused = error.get_if<E::Refused>())
    return !(refused->refusal.kind == Refusal::Kind::service && service_retry_delay(refused->refusal.fault));
  return false;
}

// One range: the open answer read on from byte 0, or a new request.
Task<RangeOutcome> fetch_range(TransferContext& context, std::uint32_t number,
                               const planner::SlotGrant& grant, const FinalRequest& request,
                               std::shared_ptr<http::Response> open_answer) {
  const ByteRange range{grant.start, grant.end};
  if (open_answer) {
    if (grant.start != 0)
      co_return std::unexpected(E::BadRange{"probe segment no longer starts at 0"});
    AnswerBody body(std::move(open_answer));
    co_return co_await read_range(context, number, body, range, 0, true);
  }
  const std::uint64_t overlap = std::min(context.settings.overlap, grant.skip);
  auto stream = co_await context.source->open_range(context, request, grant.start - overlap, grant.end);
  if (!stream)
    co_return std::unexpected(std::move(stream).error());
  co_return co_await read_range(context, number, **stream, range, overlap, false);
}

// Gives up on this connection: its entry shows the error; the worker ends
// quietly while others still hold ranges.
WorkerResult give_up(JobShared& job, std::uint32_t number, EngineError error, bool others) {
  connection_failed(job, number, error);
  if (others)
    return {};
  return std::unexpected(std::move(error));
}

} // namespace

Task<WorkerResult> connection_worker(WorkerContext& worker) {
  TransferContext& context = *worker.transfer;
  JobShared& job = *context.shared;
  const std::uint32_t number = worker.number;
  std::shared_ptr<http::Response> open_answer = std::move(worker.open_answer);
  std::optional<std::uint64_t> continue_at; // the previous range ended complete here
  std::uint32_t attempts = 0;               // failures in a row without new data on disk
  std::uint64_t last_mark = 0;

  for (;;) {
    if (context.workers_cancel.stopped())
      co_return std::unexpected(E::Cancelled{});
    std::optional<planner::SlotGrant> grant = take_range(context, number, std::exchange(continue_at, {}));
    if (!grant) {
      connection_done(job, number);
      co_return WorkerResult{};
    }
    connection_connecting(job, number);
    const FinalRequest request = context.final_request_copy();

    if (!open_answer && context.ranges_verdict == 2) {
      release_slot(job, number);
      if (first_worker_busy(job)) {
        connection_done(job, number);
        co_return WorkerResult{};
      }
      co_return std::unexpected(E::NoRanges{});
    }

    RangeOutcome outcome =
        co_await fetch_range(context, number, *grant, request, std::exchange(open_answer, {}));
    if (outcome) {
      if (outcome->continue_on) {
        attempts = 0;
        continue_at = outcome->position;
      } else {
        release_slot(job, number);
      }
      continue;
    }

    EngineError error = std::move(outcome).error();
    release_slot(job, number);
    if (error.is<E::NoRanges>()) {
      if (!leave_to_first_worker(job))
        co_return std::unexpected(std::move(error));
      connection_done(job, number);
      co_return WorkerResult{};
    }
    if (error.is<E::SlowConnection>()) {
      log_line(job, fmt::format("Connection {}: {}", number + 1, error.message()));
      continue;
    }
    if (is_fatal_worker_error(error))
      co_return std::unexpected(std::move(error));

    const Held count = count_held(job);
    const bool others = count.held > 0;
    // Asking again cannot mend these: this connection fails now, and so does
    // each other one that meets the same refusal. A refused certificate is
    // no sign of a host's connection limit.
    if (is_permanent(error))
      co_return give_up(job, number, std::move(error), others);
    if (may_be_host_limit(error, others)) {
      bool refused = true;
      if (connect_failed(error)) {
        const std::optional<bool> receiving = co_await others_still_receive(context);
        if (!receiving)
          co_return std::unexpected(E::Cancelled{});
        refused = *receiving;
      }
      if (refused && retire_for_host_limit(context, number, count_held(job)))
        co_return WorkerResult{};
    }

    if (error.is<E::LinkExpired>())
      co_return give_up(job, number, std::move(error), others);

    if (needs_recheck(error)) {
      const Recheck recheck = co_await recheck_address(context, request);
      if (recheck == Recheck::cancelled)
        co_return std::unexpected(E::Cancelled{});
      if (recheck == Recheck::moved) {
        connection_connecting(job, number);
        continue;
      }
      if (error.is<E::Status>() && context.source->may_recheck())
        error = E::LinkExpired{};
      co_return give_up(job, number, std::move(error), others);
    }

    const std::uint64_t mark = connection_downloaded(job, number);
    attempts = mark > last_mark ? 1 : attempts + 1;
    last_mark = mark;
    if (attempts > context.settings.retries)
      co_return give_up(job, number, std::move(error), busy_slots(job) > 0);
    log_line(job, fmt::format("Connection {}: {}; retrying", number + 1, error.message()));
    connection_retrying(job, number, error);
    if (auto delay = retry_delay(context.settings, attempts, error)) {
      auto slept = co_await sleep(*delay, context.workers_cancel);
      if (!slept)
        co_return std::unexpected(E::Cancelled{});
    }
  }
}

} // namespace tov::download
