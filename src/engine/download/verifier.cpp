#include "engine/download/verifier.hpp"

#include <fmt/format.h>

#include "base/cancel.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/part_file.hpp"

namespace tov::download {

AsyncSemaphore& verify_permits() {
  static AsyncSemaphore permits(k_verify_permits);
  return permits;
}

Task<std::expected<void, EngineError>> verify_download(std::filesystem::path target,
                                                       std::optional<verify::Hash> expected,
                                                       std::shared_ptr<JobShared> job, VerifyCalls calls) {
  if (!expected)
    co_return std::expected<void, EngineError>{};
  const verify::Hash wanted = *expected;
  // Before the permit: a download waiting for one already shows it verifies.
  set_status(*job, k_verifying);

  AsyncSemaphore& permits = calls.permits ? *calls.permits : verify_permits();
  // The verifier is not stopped by the job: once begun it runs to its end.
  auto permit = co_await permits.acquire(CancelToken());
  if (!permit)
    co_return std::unexpected(EngineError::Cancelled{});

  FileDigester digest = calls.digest;
  if (!digest)
    digest = [](const std::filesystem::path& path, verify::HashAlgo algo) {
      return verify::file_digest(path, algo);
    };
  auto work = [digest, path = part_path(target), algo = wanted.algo]() -> Result<std::vector<std::uint8_t>> {
    try {
      return digest(path, algo);
    } catch (...) {
      return std::unexpected(Error("verifier panicked"));
    }
  };
  auto computed = co_await run_blocking(std::move(work));
  permit->release();

  if (!computed)
    co_return std::unexpected(disk::engine_io_error(std::move(computed).error(), part_path(target)));
  if (*computed != wanted.value)
    co_return std::unexpected(EngineError::ChecksumMismatch{verify::display_name(wanted.algo)});
  log_line(*job, fmt::format("Checksum verified ({})", verify::display_name(wanted.algo)));
  co_return std::expected<void, EngineError>{};
}

} // namespace tov::download
