/*
 * Gives a worker its own copy of the request body, or none.
 */
#include "engine/worker_body.hpp"

#include <cstring>

namespace tov::download {

std::shared_ptr<const http::Bytes> worker_body(const EngineSettings& settings, bool in_redirected_set,
                                               http::HeaderMap& headers) {
  if (!settings.body)
    return nullptr;
  // Without a body, the headers that describe it must go too.
  if (in_redirected_set) {
    for (auto name : {"Content-Type", "Content-Length", "Content-Encoding"})
      headers.remove(name);
    return nullptr;
  }
  auto body = std::make_shared<http::Bytes>(settings.body->size());
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!settings.body->empty())
    std::memcpy(body->data(), settings.body->data(), settings.body->size());
  return body;
}

} // namespace tov::download
