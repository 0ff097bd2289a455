#pragma once
// Private to engine/download: only its own files include this header.
// The engine's view of an HTTP client failure: the client's error becomes an
// EngineError the retry rule and the error texts understand.

#include "engine/core/engine_error.hpp"
#include "engine/http/http_error.hpp"

namespace tov::download {

// NoCertificates when the failure's cause is a system without trusted root
// certificates; Cancelled for a stopped request; otherwise Http
// with the failure's stage, time-out, causes and fault (a refused
// certificate, an answer that breaks HTTP).
EngineError classify_http_error(const http::HttpError& error);

} // namespace tov::download
