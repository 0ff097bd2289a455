/*
 * Decides whether a redirect may be followed and builds the request for the next hop. The caller's
 * headers are copied, then trimmed for the new method and the new origin.
 */
#include "engine/http/redirect.hpp"

#include "engine/http/http_error.hpp"

namespace tov::http {

RedirectAction RedirectAction::too_many() {
  return {RedirectVerdict::too_many, std::string(k_too_many_redirects), {}};
}

RedirectAction RedirectAction::refuse(net::AdapterError refusal) {
  std::string text = net::adapter_error_text(refusal);
  return {RedirectVerdict::error, std::move(text), std::move(refusal)};
}

RedirectAction limited(const RedirectAttempt& attempt, std::size_t limit) {
  // The first address counts as previous too, so a limit of 20 lets 20 redirects through and
  // refuses the 21st, when 21 addresses precede it; a limit of 0 refuses the first.
  if (attempt.previous.size() > limit)
    return RedirectAction::too_many();
  return RedirectAction::follow();
}

RedirectRule limited_rule(std::size_t limit) {
  return [limit](const RedirectAttempt& attempt) { return limited(attempt, limit); };
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::uint16_t> effective_port(const url::Url& address) {
  return address.port_or_known_default();
}

bool keeps_credentials(const url::Url& from, const url::Url& to) {
  if (from.host_str() != to.host_str() || effective_port(from) != effective_port(to))
    return false;
  // Matters when explicit ports are equal: https to http on port 8443 loses the credentials, http
  // to https on 8080 keeps them.
  return from.scheme() != "https" || to.scheme() == "https";
}

void remove_credentials(HeaderMap& headers) {
  headers.remove("Cookie");
  headers.remove("Authorization");
  headers.remove("Proxy-Authorization");
}

HopRequest next_hop(std::string_view method, const HeaderMap& headers, int status, const url::Url& from,
                    const url::Url& to) {
  HopRequest hop{std::string(method), headers, true};
  // A PUT answered with 302 stays a PUT with its body; answered with 303 it becomes a GET without
  // one.
  bool to_get = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
  if (to_get) {
    hop.method = "GET";
    hop.keep_body = false;
    for (std::string_view name : {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"})
      hop.headers.remove(name);
  }
  if (!keeps_credentials(from, to))
    remove_credentials(hop.headers);
  return hop;
}

} // namespace tov::http
