#pragma once
// Private to engine/download: only its own files include this header.
// The set-up of a transfer over byte ranges, shared by the HTTP download
// path and the resume of a stored download: the planner in the job's record
// and the TransferContext that the runner, its workers and its state saver
// share.
//
// Threads: called from the job's task, on its strand, before run_transfer.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

// The least time after which a stalled range may be taken over.
inline constexpr std::chrono::milliseconds k_least_take_over{20};

// What a transfer over ranges starts from.
struct TransferSetup {
  EngineSettings settings;
  // The job's own address and extra request headers.
  RequestedAddress job;
  http::Client client;
  std::shared_ptr<server::RedirectSet> redirected;
  std::shared_ptr<PartFileHandle> part_file;
  std::shared_ptr<StateFile> state_file;
  std::shared_ptr<JobShared> shared;
  // The job's token; the workers get a child of it.
  CancelToken job_cancel;
  // The workers' request: the headers carried to the final address (less
  // the body's headers when the post was turned into a GET), the final
  // address, the request body the workers send, generation 0.
  FinalRequest final_request;
  state::Validators validators;
  std::uint64_t size = 0;
  // The server said it serves ranges (a 206, or "bytes" in Accept-Ranges).
  bool ranges_advertised = false;
  // The answer the transfer starts from was a 206: ranges are known to work.
  bool answered_partial = false;
  // The target and the answer's content type tell whether the file is
  // itself a web page (the workers then accept HTML answers).
  std::filesystem::path target;
  std::optional<std::string> content_type;
};

// The context for run_transfer. `requested` is set when the final address
// differs from the job's own; one connection runs until ranges are seen to
// work when the workers post a body and the answer was no 206.
std::shared_ptr<TransferContext> make_transfer_context(TransferSetup setup);

// Twice the first answer's latency, at least k_least_take_over.
std::chrono::nanoseconds take_over_time(std::chrono::nanoseconds latency);

// A new planner of one free range over the whole file replaces whatever the
// job held.
void install_planner(JobShared& shared, std::uint64_t size, std::uint64_t min_split,
                     std::chrono::nanoseconds take_over);

} // namespace tov::download
