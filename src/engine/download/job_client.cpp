/*
 * Builds the HTTP client of a job from its settings. The route (proxy, name resolution, adapter)
 * is settled first, and the client is then made on that route with the redirect set and server
 * cell the caller shares with it. Failures of either step come back as EngineError.
 */
#include "engine/download/job_client.hpp"

#include "engine/download/engine_context.hpp"
#include "engine/download/gdrive_rules.hpp"
#include "engine/download/http_failure.hpp"
#include "engine/net/net_client.hpp"

namespace tov::download {

namespace {

// Rounds toward zero: 1,500,000 ns becomes 1 ms.
std::chrono::milliseconds millis(std::chrono::nanoseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

// An adapter error keeps its own kind. Any other route failure is wrapped as a `builder` HTTP
// error, so it comes out as an Http failure of the build stage with the proxy's message.
EngineError route_error(const proxy::ProxyError& error) {
  if (const auto* adapter = std::get_if<net::AdapterError>(&error.cause))
    return EngineError::Adapter{*adapter};
  return classify_http_error(http::HttpError(http::HttpErrorKind::builder, {error.message()}));
}

} // namespace

server::JobClientSettings job_client_settings(const EngineSettings& settings) {
  server::JobClientSettings out;
  out.user_agent = settings.user_agent;
  // Copies each certificate's bytes into a new element, viewed as unsigned bytes, so the result
  // does not depend on `settings` staying alive.
  for (const auto& der : settings.extra_roots)
    out.added_roots.emplace_back(reinterpret_cast<const std::uint8_t*>(der.data()),
                                 reinterpret_cast<const std::uint8_t*>(der.data() + der.size()));
  out.connect_timeout = millis(settings.connect_timeout);
  out.read_timeout = millis(settings.read_timeout);
  out.has_body = settings.body.has_value();
  out.connections = settings.connections;
  return out;
}

std::expected<http::Client, EngineError> job_client(const EngineSettings& settings, const url::Url& address,
                                                    const std::shared_ptr<server::RedirectSet>& redirected,
                                                    const std::shared_ptr<server::ServerCell>& cell) {
  // The context supplies the proxy context, resolver options and multi handle used below, so a
  // missing one is reported as an Io error before it is dereferenced.
  if (!settings.context)
    return std::unexpected(
        EngineError::io(Error("an HTTP client is made with the program's engine context")));
  const EngineContext& context = *settings.context;
  auto route = net::route_for(settings.proxy, settings.dns, settings.adapter, address,
                              net::ResolverAdditions{settings.hosts, settings.extra_roots},
                              context.proxy_context(), context.resolver_options());
  if (!route)
    return std::unexpected(route_error(route.error()));
  auto client = server::client_for(job_client_settings(settings), *route, redirected, cell, context.multi(),
                                   gdrive::drive_rules());
  if (!client)
    return std::unexpected(classify_http_error(client.error()));
  return std::move(*client);
}

} // namespace tov::download
