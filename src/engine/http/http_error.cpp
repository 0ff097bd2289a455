/*
 * Turns failures into the error value that callers read and the text shown to users. A libcurl
 * code or a lack of roots becomes a kind, a list of causes and a machine-readable cause; callers
 * may wrap further context around it. The final text starts from the proxy, the timeout or the
 * kind, and adds the last cause in the list.
 */
#include "engine/http/http_error.hpp"

#include "engine/core/engine_error.hpp"

namespace tov::http {

std::string_view sentence(HttpErrorKind kind) {
  switch (kind) {
  case HttpErrorKind::connect:
  case HttpErrorKind::certificate:
    return "cannot connect to the server";
  case HttpErrorKind::builder:
  case HttpErrorKind::send:
  case HttpErrorKind::protocol:
    return "network error";
  case HttpErrorKind::receive:
  case HttpErrorKind::decode:
    return "the connection was lost while receiving data";
  case HttpErrorKind::redirect:
    return "the redirect was refused";
  case HttpErrorKind::too_many_redirects:
    return k_too_many_redirects;
  case HttpErrorKind::cancelled:
    return "cancelled";
  }
  return "network error";
}

HttpError HttpError::from_curl(HttpErrorKind stage, CURLcode code, std::string_view detail) {
  std::vector<std::string> causes;
  std::string text = curl_easy_strerror(code);
  causes.push_back(text);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
    detail.remove_suffix(1);
  // Both texts are kept only when they differ, so the innermost cause is libcurl's detail if it
  // has one and the code's own text otherwise.
  if (!detail.empty() && detail != text)
    causes.emplace_back(detail);
  HttpError error(stage, std::move(causes), code == CURLE_OPERATION_TIMEDOUT);
  error.cause_ = {net::NetCause::Origin::curl, code, {}};
  return error;
}

HttpError HttpError::no_roots() {
  HttpError error(HttpErrorKind::builder, {std::string(k_no_trusted_certificates)});
  error.cause_ = net::NetCause::no_roots();
  return error;
}

HttpError& HttpError::wrap(std::string context) {
  // Goes in at the front, so the innermost cause stays last and message() does not show the added
  // context.
  causes_.insert(causes_.begin(), std::move(context));
  return *this;
}

std::string HttpError::message() const {
  std::string text;
  if (proxy_)
    text = download::unreachable_proxy_text(*proxy_);
  else if (timed_out_)
    text = "the server did not answer in time";
  else
    text = sentence(kind_);
  if (!causes_.empty()) {
    // An address in the cause may carry sign-ins or tokens: only its server
    // is told.
    const std::string cause = net::with_addresses_cut(causes_.back());
    // Avoids saying the same thing twice: a cause of "too many redirects" under that kind gives
    // the bare sentence, without parentheses.
    if (!cause.empty() && cause != text) {
      text += " (";
      text += cause;
      text += ')';
    }
  }
  return text;
}

} // namespace tov::http
