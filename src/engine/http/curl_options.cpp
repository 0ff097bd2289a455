/*
 * Words libcurl's set-up failures as builder errors, for both easy options and multi calls.
 */
#include "engine/http/curl_options.hpp"

#include <fmt/format.h>

namespace tov::http {

std::string option_name(CURLoption option) {
  // The lookup gives null for an id this libcurl does not know, and the number is shown instead.
  if (const curl_easyoption* known = curl_easy_option_by_id(option))
    return fmt::format("CURLOPT_{}", known->name);
  return fmt::format("option {}", static_cast<int>(option));
}

std::expected<void, HttpError> EasyOptions::result() const {
  // option_ has a meaning only once an option was refused.
  if (refused_ == CURLE_OK)
    return {};
  return std::unexpected(
      HttpError(HttpErrorKind::builder,
                {fmt::format("libcurl refused {}: {}", option_name(option_), curl_easy_strerror(refused_))}));
}

HttpError multi_error(std::string_view call, CURLMcode code) {
  return HttpError(HttpErrorKind::builder, {fmt::format("{} failed: {}", call, curl_multi_strerror(code))});
}

} // namespace tov::http
