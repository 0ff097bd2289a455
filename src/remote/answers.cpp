/*
 * Builds the server's HTTP answers in memory. The JSON, text and empty forms all pass through one
 * builder, which fills an HTTP/1.1 message and sets its length; nothing here sends it. The
 * security headers are a separate step on a finished answer, so a caller has to apply them itself.
 */
#include "remote/answers.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "ipc/error_answer.hpp"

namespace tov::remote {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> k_security_headers{{
    {"content-security-policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
     "manifest-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"x-content-type-options", "nosniff"},
    {"x-frame-options", "DENY"},
    {"referrer-policy", "no-referrer"},
    {"cache-control", "no-store"},
    {"cross-origin-opener-policy", "same-origin"},
    {"cross-origin-resource-policy", "same-origin"},
}};

Response make(http::status status, std::string_view type, std::string body) {
  Response response{status, 11};
  if (!type.empty())
    response.set(http::field::content_type, boost::beast::string_view(type.data(), type.size()));
  response.body() = std::move(body);
  // Derives Content-Length from the body, so it has to run after the body is set; a later change
  // to the body needs it again.
  response.prepare_payload();
  return response;
}

} // namespace

Response json_error(http::status status, std::string_view code) {
  // Only the sentence loses its hyphens: "not-found" gives the error text "not found" beside the
  // unchanged code "not-found".
  std::string text(code);
  std::replace(text.begin(), text.end(), '-', ' ');
  return make(status, "application/json", ipc::error_answer_json({text, std::string(code)}));
}

Response json_error(http::status status, std::string_view code, std::string text) {
  return make(status, "application/json", ipc::error_answer_json({std::move(text), std::string(code)}));
}

Response json_answer(http::status status, std::string body) {
  return make(status, "application/json", std::move(body));
}

Response text_answer(http::status status, std::string body) {
  return make(status, "text/plain; charset=utf-8", std::move(body));
}

Response empty_answer(http::status status) {
  return make(status, "", {});
}

void add_security_headers(Response& response) {
  // set overwrites a field of the same name, where insert would send a second one beside it.
  for (const auto& [name, value] : k_security_headers)
    response.set(boost::beast::string_view(name.data(), name.size()),
                 boost::beast::string_view(value.data(), value.size()));
}

} // namespace tov::remote
