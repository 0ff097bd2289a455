#pragma once
// What a server supports and knows of the file, asked once on a fresh
// session before a download starts or resumes: FEAT (restart in stream mode,
// extended passive mode), SIZE and MDTM; and SIZE and MDTM again before each
// later transfer, which must find the same file.
//
// Threads: the job's task; the shared target is written only through its
// atomic `epsv` flag.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_target.hpp"

namespace tov::ftp {

struct FileFacts {
  bool rest_stream = false; // a transfer can start at an offset
  std::optional<std::uint64_t> size;
  std::optional<std::chrono::system_clock::time_point> modified;
  friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// Feature name (as sent) to its parameter text, from a 211 reply.
using FeatureMap = std::multimap<std::string, std::optional<std::string>>;

FeatureMap parse_features(std::string_view reply_text);
// Whether some REST feature lists the word STREAM (any case).
bool has_rest_stream(const FeatureMap& features);
// An MDTM time stamp (YYYYMMDDHHMMSS, fractions dropped) read as UTC; none
// for one that is not a valid date and time. Seconds hold every year from 0
// to 9999, which the system clock's time points do not.
std::optional<std::chrono::sys_seconds> parse_mdtm(std::string_view stamp);
// The modification time kept of a stamp: none before 1970, nor past the
// latest time point the system clock holds (in 2262).
std::optional<std::chrono::system_clock::time_point> kept_modified(std::chrono::sys_seconds stamp);

// FEAT, SIZE and MDTM within `timeout`. The session stays the caller's; after
// a time-out it is broken. A missing file fails with the 550 reply to SIZE.
Task<std::expected<FileFacts, download::EngineError>>
query_features(Session& session, std::chrono::nanoseconds timeout, FtpTarget& target, CancelToken cancel);

// SIZE and MDTM again within `timeout`, when the target knows its file:
// FileChanged when the server's size or time is not the known one (a side
// either does not give is not compared). The session stays the caller's;
// after a time-out it is broken.
Task<std::expected<void, download::EngineError>> check_known_file(Session& session,
                                                                  std::chrono::nanoseconds timeout,
                                                                  const FtpTarget& target,
                                                                  CancelToken cancel);

// A fresh session and what the server says of the file: the first steps of
// the job, the resume's check and the probe. A failed query drops the session.
struct QueriedSession {
  std::unique_ptr<Session> session;
  FileFacts facts;
};
Task<std::expected<QueriedSession, download::EngineError>> open_and_query(std::shared_ptr<FtpTarget> target,
                                                                          CancelToken cancel);

} // namespace tov::ftp
