#pragma once
// Private to engine/download: only its own files include this header.
// The engine's road to ftp, ftps and ftpes addresses. The job task runs
// ftp_download for them: log in (with retries), learn the file's size, time
// and whether transfers can start at an offset, start the whole file on that
// first session, prepare the part file, then write that one stream (size
// unknown) or hand it to the ranged pipeline (ranged.hpp) through an
// FtpSource, whose workers open their own transfers; a server that turns out
// to refuse offsets gets one fresh stream from byte 0. The resume checks a stored FTP download's server with
// check_ftp_server before it continues. The FTP client is ftp_*.hpp.
//
// Threads: runs inside the job's task, on the job's strand (job_shared.hpp).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"

namespace tov::ftp {
struct FtpParams;
struct KnownFile;
} // namespace tov::ftp

namespace tov::download {

// The job's record for an ftp, ftps or ftpes address (ftp::parse_ftp_url)
// with the connection settings of `settings`.
std::expected<std::shared_ptr<ftp::FtpParams>, EngineError>
ftp_params_for(const url::Url& address, const HeaderMap& headers, const EngineSettings& settings);

// Whether the address's scheme is exactly ftp, ftps or ftpes.
bool is_ftp_address(const url::Url& address);

// The FTP download path of a job.
Task<JobOutcome> ftp_download(JobRequest request, EngineSettings settings, std::shared_ptr<JobShared> shared,
                              CancelToken cancel);

// What the server says of a stored FTP download's file before it resumes.
struct FtpCheck {
  std::shared_ptr<ftp::FtpParams> params;   // the job's parameters, its idle pool holding the session
  std::optional<std::uint64_t> size;        // when the server gave it
  std::optional<std::string> last_modified; // the server's time as an HTTP date, when it gave one
};

// Logs in, asks the file's features, size and time, and puts the session
// into the parameters' idle pool.
Task<std::expected<FtpCheck, EngineError>> check_ftp_server(url::Url address, HeaderMap headers,
                                                            EngineSettings settings, CancelToken cancel);

// The file a download holds, which every later transfer must find on the
// server: its size and, unless the user ignores the server's times, its
// modification time.
ftp::KnownFile known_file(std::uint64_t size, std::optional<std::chrono::system_clock::time_point> modified,
                          bool ignore_mtime);

} // namespace tov::download
