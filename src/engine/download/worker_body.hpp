#pragma once
// Private to engine/download: only its own files include this header.
// The request body of a download's later requests (its ranges, and the
// requests after a moved address): the job's post goes along unless the
// address was reached through a redirect that turned the post into a GET,
// in which case the headers that describe the body go too.

#include <memory>

#include "engine/download/engine_settings.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

// None without a post in the settings; none when `in_redirected_set`, after
// removing Content-Type, Content-Length and Content-Encoding from `headers`;
// otherwise a copy of the post.
std::shared_ptr<const http::Bytes> worker_body(const EngineSettings& settings, bool in_redirected_set,
                                               http::HeaderMap& headers);

} // namespace tov::download
