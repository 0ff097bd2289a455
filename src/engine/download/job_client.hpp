#pragma once
// The HTTP client of one download job, made from the job's settings: its
// user agent, added roots, time-outs and post flag; the route the network
// layer chose for the address (DNS, proxy, adapter); the redirect set and
// server cell of the job; the Drive rules; libcurl's shared driver of the current runtime.
//
// Threads: a task of a Runtime (the driver is the current runtime's). A proxy
// auto-config choice runs its script while this is called.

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
