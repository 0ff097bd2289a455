#pragma once
// Private to engine/download: only its own files include this header.
// The connection worker: one connection of a transfer over ranges. It takes
// a range from the planner, opens it (or reads on from the open answer it
// was started with), checks the answer, reads the range into the part file,
// and goes on with the next range until none is left; it retries, learns
// per-host limits, follows a moved address and ends the transfer on a fatal
// error.
//
// Threads: a task of the runner's task set, on the job's strand (see
// runner.hpp). The `recheck` permit is the only hold kept across a wait (the
// range probe).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/writer.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

Task<WorkerResult> connection_worker(WorkerContext& worker);

// Records once per transfer whether ranges work (1) or not (2), and the
// job's `resumable` with it. Gives the verdict as it was before the call: 0
// when this call decided it.
std::uint8_t set_range_verdict(TransferContext& context, bool ranges_work);

// Whether a whole-file answer (200) that came after ranges had worked is
// still the same file: its exact length is the size and, when a validator is
// stored for its host, it carries that validator unchanged.
bool same_file_answer(TransferContext& context, const http::Response& answer);

// Whether an answer names the version of the file the download holds: each
// validator it carries (an entity tag from the host that gave the stored
// one, a Last-Modified date) equals the stored one; one it does not carry is
// not compared.
bool same_version_answer(const TransferContext& context, const http::Response& answer);

// The checks of an answer to a request for bytes first..end-1 sent with
// `if_range`: it passes, or says why not (a web page, a refusal, a range
// other than asked, a whole file because ranges stopped or never worked, or
// because the file changed).
std::expected<void, EngineError> check_range_answer(TransferContext& context, const http::Response& answer,
                                                    std::uint64_t first, std::uint64_t end,
                                                    const std::optional<std::string>& if_range);

enum class Recheck { moved, unchanged, cancelled };

// Asks the job's own address where it leads now, one worker at a time and
// at most every two minutes when nothing changed. Moved: the final request
// now goes to the new address (or another worker moved it since `request`
// was copied).
Task<Recheck> recheck_address(TransferContext& context, const FinalRequest& request);

} // namespace tov::download
