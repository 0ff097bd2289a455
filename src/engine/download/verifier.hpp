#pragma once
// Private to engine/download: only its own files include this header.
// The verifier: before a finished part file takes its final name, its digest
// is compared with the checksum the download is expected to have (the one
// the user gave, else the one the server sent with a whole answer). At most
// two part files are digested at the same time in the whole program, so
// that many downloads finishing together do not thrash the disk.
//
// Threads: awaited from a job's task; the digest runs on the blocking pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/runtime.hpp"
#include "base/semaphore.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/job.hpp"

namespace tov::download {

inline constexpr std::size_t k_verify_permits = 2;

// The process-wide verification permits.
AsyncSemaphore& verify_permits();

// Digests a file; blocking. The seam tests use to watch the concurrency.
using FileDigester =
    std::function<Result<std::vector<std::uint8_t>>(const std::filesystem::path&, verify::HashAlgo)>;

struct VerifyCalls {
  AsyncSemaphore* permits = nullptr; // none: verify_permits()
  FileDigester digest;               // none: verify::file_digest
};

// Checks the part file of `target` against `expected`; success at once when
// nothing is expected. ChecksumMismatch names the algorithm; a file that
// cannot be read gives the disk error. Nothing on disk changes either way.
Task<std::expected<void, EngineError>> verify_download(std::filesystem::path target,
                                                       std::optional<verify::Hash> expected,
                                                       std::shared_ptr<JobShared> job,
                                                       VerifyCalls calls = {});

} // namespace tov::download
