#pragma once
// The HTTP client of one download job, made from the job's settings: its
// user agent, added roots, time-outs and post flag; the route the network
// layer chose for the address (DNS, proxy, adapter); the redirect set and
// server cell of the job; the Drive rules; the multi, resolver options and
// auto-config runner of the engine context in the settings (none: an error).
//
// Threads: any; the client is used from tasks of the context's runtime. A
// proxy auto-config choice runs its script while this is called.

#include <expected>
#include <memory>

#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

std::expected<http::Client, EngineError> job_client(const EngineSettings& settings, const url::Url& address,
                                                    const std::shared_ptr<server::RedirectSet>& redirected,
                                                    const std::shared_ptr<server::ServerCell>& cell);

// What the job's settings give its client.
server::JobClientSettings job_client_settings(const EngineSettings& settings);

} // namespace tov::download
