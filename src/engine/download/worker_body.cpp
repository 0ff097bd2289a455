/*
 * Picks the body for a later request and edits the caller's headers in place to match it.
 */
#include "engine/download/worker_body.hpp"

#include "engine/download/first_request.hpp"

namespace tov::download {

std::shared_ptr<const http::Bytes> worker_body(const EngineSettings& settings, bool in_redirected_set,
                                               http::HeaderMap& headers) {
  // Without a post the headers stay untouched, even after a redirect.
  if (!settings.body)
    return nullptr;
  if (in_redirected_set) {
    for (auto name : {"Content-Type", "Content-Length", "Content-Encoding"})
      headers.remove(name);
    return nullptr;
  }
  return request_body(settings);
}

} // namespace tov::download
