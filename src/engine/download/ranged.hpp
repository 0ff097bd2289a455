#pragma once
// Private to engine/download: only its own files include this header.
// One pipeline for every download over byte ranges, whatever the protocol
// (a RangeSource) and wherever it starts (a Start: a new download or a
// stored one). run_ranged installs the planner, makes the TransferContext,
// runs the transfer with its state file, falls back to one stream when a new
// download's server turns out to ignore ranges, then verifies the part file
// and gives it its final name. The roads keep only what is theirs: the
// first request and the naming, the FTP probe, the resume's route and
// checks.
//
// Threads: runs in the job's task, on the job's strand, which owns the
// planner it installs (see job_shared.hpp).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/planner.hpp"
#include "engine/download/range_source.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"
#include "engine/download/worker.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

// The least time after which a stalled range may be taken over.
inline constexpr std::chrono::milliseconds k_least_take_over{20};

// Twice the first answer's latency, at least k_least_take_over.
std::chrono::nanoseconds take_over_time(std::chrono::nanoseconds latency);

// Where a transfer over ranges starts.
struct Start {
  enum class Kind : std::uint8_t { fresh, resumed };
  Kind kind = Kind::fresh;
  // Saved before the first byte: a new state without segments, or the
  // stored one.
  state::ResumeState state;
  planner::Planner planner;
  // What the workers ask with (If-Range).
  state::Validators validators;
  // 1 when ranges are known to work before any worker asked, else 0.
  std::uint8_t ranges_verdict = 0;
  // The answer the transfer starts from was a 206.
  bool answered_partial = false;
  // The server said it serves ranges (a 206, or "bytes" in Accept-Ranges).
  bool ranges_advertised = true;
  // A fresh start's answer for byte 0 whose body is not read yet: worker 0
  // reads on from it.
  std::shared_ptr<http::Response> open_answer;

  // A new part file and state: one free range over the whole file, taken
  // over after `take_over`.
  static Start fresh(state::ResumeState state, std::uint64_t min_split, std::chrono::nanoseconds take_over);
  // The stored state of `state_path`, whose part file the resume checks
  // accepted; ranges worked before. BadState when its segments do not cover
  // the file. The stored date is not asked with when `ignore_mtime`.
  static std::expected<Start, EngineError>
  resumed(state::ResumeState stored, const std::filesystem::path& state_path, const EngineSettings& settings);
};

// The job a pipeline works for and how its file ends.
struct RangedJob {
  EngineSettings settings;
  std::shared_ptr<JobShared> shared;
  // The job's token; the workers get a child of it.
  CancelToken cancel;
  // What the finished file's digest must be, when anything.
  std::optional<verify::Hash> checksum;
  std::optional<std::chrono::system_clock::time_point> file_time;
  // connection_worker unless a test hands in its own.
  Worker worker = connection_worker;
};

// Verifies the part file of `size` bytes and gives it its final name; the
// part file leaves `part` (it must have no other holder).
Task<JobOutcome> finish_download(PartFile& part, std::uint64_t size, const RangedJob& job);

// The transfer of `part` from `source`, starting with the workers' request
// `request`, through to the finished file.
Task<JobOutcome> run_ranged(Start start, std::shared_ptr<RangeSource> source, FinalRequest request,
                            PartFile& part, RangedJob job);

} // namespace tov::download
