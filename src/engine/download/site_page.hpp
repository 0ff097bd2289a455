#pragma once
// Private to engine/download: only its own files include this header.
// What site resolution reads of an answer: the start of a landing page's
// body, and the limit beyond which a page is not read at all.
//
// Threads: awaited from the task that owns the answer.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstddef>
#include <expected>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

// The most of a landing page that is read; a page known to be longer is not
// read at all.
inline constexpr std::size_t k_page_limit = 262'144;

// The page's first k_page_limit bytes (the answer is used up: the rest is
// not read). Cancelled on a stop; a read failure as the client's error.
Task<std::expected<std::string, EngineError>> read_page(http::Response& answer, CancelToken cancel);

// Whether a page is too long to read: its exact length is known and above
// the limit.
bool page_too_long(const http::Response& answer);

} // namespace tov::download
