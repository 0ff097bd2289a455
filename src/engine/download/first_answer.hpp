#pragma once
// Private to engine/download: only its own files include this header.
// What a download learns from the first answer it trusts: the size, whether
// the server serves byte ranges, the validators that tell later requests
// whether the file is still the same, the content type, the checksum to
// verify against, the file's time, and the line the job's log shows for it.
// Pure functions of the answer's status and headers; any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/state.hpp"
#include "engine/http/headers.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

struct FirstAnswerFacts {
  std::optional<std::uint64_t> size;
  bool answered_partial = false; // the answer was a 206
  bool ranges = false;           // a 206, or "bytes" among Accept-Ranges
  state::Validators validators;
  std::optional<std::string> content_type;
  std::optional<verify::Hash> checksum; // what the finished file must match
  std::optional<std::chrono::system_clock::time_point> file_time;
};

// Reads the first answer. A 206 must start at byte 0 (BadRange "probe
// started at N" otherwise, or the unreadable Content-Range); a 200 gives the
// size when the body's length is exactly known; any other status ends the
// download with Status.
std::expected<FirstAnswerFacts, EngineError> read_first_answer(int status, const http::HeaderMap& headers,
                                                               http::SizeHint body_size,
                                                               const url::Url& final_address,
                                                               const EngineSettings& settings);

// Whether Accept-Ranges lists "bytes" (any letter case) among its tokens.
bool accepts_byte_ranges(const http::HeaderMap& headers);

// A strong ETag with the host that gave it; a weak or empty one gives no
// validators at all. Last-Modified only when the answer's Date is at least
// one second later (a file changed within the second before is not trusted).
state::Validators answer_validators(const http::HeaderMap& headers, const url::Url& final_address);

// "Connected to {host}{ (redirected)}: {status}, size {size}".
std::string connected_text(const url::Url& final_address, const url::Url& job_address, int status,
                           std::optional<std::uint64_t> size);

// The headers as (name, value) pairs, for the readers that take them so.
std::vector<verify::HeaderPair> header_pairs(const http::HeaderMap& headers);

} // namespace tov::download
