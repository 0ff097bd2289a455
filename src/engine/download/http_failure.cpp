/*
 * Turns an HTTP client error into an EngineError. Three cases get a kind of their own and are
 * tested first; the rest become an Http failure whose stage and fault are two separate readings of
 * the same error kind.
 */
#include "engine/download/http_failure.hpp"

namespace tov::download {

namespace {

// A refused certificate counts as the send stage, and fault_of marks it apart from a plain connect
// failure: `certificate` gives send with fault certificate, `connect` gives send with fault none.
HttpFailure::Stage stage_of(http::HttpErrorKind kind) {
  using K = http::HttpErrorKind;
  switch (kind) {
  case K::builder:
    return HttpFailure::Stage::build;
  case K::connect:
  case K::certificate:
  case K::send:
    return HttpFailure::Stage::send;
  case K::receive:
    return HttpFailure::Stage::read_body;
  case K::decode:
    return HttpFailure::Stage::decode_body;
  case K::redirect:
    return HttpFailure::Stage::redirect;
  case K::too_many_redirects:
    return HttpFailure::Stage::too_many_redirects;
  // A protocol error has no stage of its own and ends as `other`; its fault carries the
  // distinction.
  case K::protocol:
  case K::cancelled:
    break;
  }
  return HttpFailure::Stage::other;
}

HttpFailure::Fault fault_of(http::HttpErrorKind kind) {
  if (kind == http::HttpErrorKind::certificate)
    return HttpFailure::Fault::certificate;
  if (kind == http::HttpErrorKind::protocol)
    return HttpFailure::Fault::protocol;
  return HttpFailure::Fault::none;
}

} // namespace

EngineError classify_http_error(const http::HttpError& error) {
  // The order decides when several tests hold: a cancelled request stays Cancelled whatever its
  // cause, and missing roots win over an adapter error.
  if (error.is_cancelled())
    return EngineError::Cancelled{};
  if (error.cause().origin == net::NetCause::Origin::no_roots)
    return EngineError::NoCertificates{};
  if (error.adapter())
    return EngineError::Adapter{*error.adapter()};
  HttpFailure failure;
  failure.timed_out = error.is_timeout();
  failure.connect_failed = error.is_connect();
  failure.stage = stage_of(error.kind());
  failure.fault = fault_of(error.kind());
  failure.text = error.message();
  failure.causes = error.causes();
  failure.cause = error.cause();
  failure.proxy = error.proxy();
  return EngineError::http(std::move(failure));
}

} // namespace tov::download
