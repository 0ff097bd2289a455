#pragma once
// Private to engine/http: only its own files include this header.
// Checked libcurl set-up. Internal to the HTTP client.
//
// An easy handle's options are set as a list; the first option libcurl
// refuses is kept (and the rest skipped), so a transfer never starts half set
// up and the error names the option. Multi calls report their failures too.

#include <expected>
#include <string_view>

#include <curl/curl.h>

#include "engine/http/http_error.hpp"

namespace tov::http {

class EasyOptions {
public:
  explicit EasyOptions(CURL* easy) : easy_(easy) {}

  template <typename Value> EasyOptions& set(CURLoption option, Value value) {
    if (refused_ == CURLE_OK) {
      const CURLcode code = curl_easy_setopt(easy_, option, value);
      if (code != CURLE_OK) {
        refused_ = code;
        option_ = option;
      }
    }
    return *this;
  }

  // A builder error naming the first refused option and libcurl's reason.
  std::expected<void, HttpError> result() const;

private:
  CURL* easy_;
  CURLcode refused_ = CURLE_OK;
  CURLoption option_{};
};

// The name libcurl gives an option ("CURLOPT_URL" for CURLOPT_URL).
std::string option_name(CURLoption option);

// A builder error for a multi call that failed (`call` names it).
HttpError multi_error(std::string_view call, CURLMcode code);

} // namespace tov::http
